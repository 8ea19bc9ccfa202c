// Start-up: open the database, build the services, choose a port, tell the
// teacher where to go, open the browser and serve until the window closes.
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "auth/auth.h"
#include "db/db.h"
#include "server/server.h"
#include "store/store.h"

namespace {

using pelmora::db::Status;

constexpr char kDatabaseFile[] = "pelmora.db";
constexpr int kFirstPort = 8080;
constexpr int kFurtherPorts = 19;

// One line on standard error: local "YYYY/MM/DD HH:MM:SS", a blank and the
// error's text; then the process ends with status 1.
[[noreturn]] void Fatal(const Status& status) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, status.message().c_str());
  std::fflush(stderr);
  std::exit(1);
}

void WriteBanner(const std::string& panel_url, const std::string& students_url) {
  const std::string banner =
      "========================================\n"
      "   Pelmora\n"
      "----------------------------------------\n"
      "  Panel del docente:\n"
      "     " +
      panel_url +
      "\n"
      "\n"
      "  Los estudiantes votan en:\n"
      "     " +
      students_url +
      "\n"
      "========================================\n"
      "  (Deja esta ventana abierta durante la votación)\n";
  std::fputs(banner.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  namespace server = pelmora::server;
#if defined(__GLIBC__)
  // Replies of several megabytes (the ballot with its photos) come and go on
  // many threads: served from their own mappings, they go back to the system
  // when freed instead of staying resident in each thread's heap.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif

  auto database = pelmora::db::Open(kDatabaseFile);
  if (!database.ok()) Fatal(database.status());
  auto store = std::make_shared<pelmora::store::Store>(database.value());
  auto accounts = std::make_shared<pelmora::auth::Manager>(database.value());
  server::Handler service = server::New(store, accounts);

  auto port = server::FreePort(kFirstPort, kFurtherPorts);
  if (!port.ok()) Fatal(port.status());
  const std::string address = server::LANIP();
  const std::string panel_url = "http://localhost:" + std::to_string(port.value());
  WriteBanner(panel_url, "http://" + address + ":" + std::to_string(port.value()) + "/votar");
  server::OpenBrowser(panel_url);

  Fatal(server::Serve(port.value(), std::move(service)));
}
