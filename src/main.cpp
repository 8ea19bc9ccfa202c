// Start-up: open the database, build the services, choose a port, tell the
// teacher where to go, open the browser and serve until the window closes
// or the user asks the program to stop.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <system_error>

#include "api/service.h"
#include "auth/auth.h"
#include "backup/backup.h"
#include "db/db.h"
#include "http/server.h"
#include "platform/platform.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

using pelmora::Status;

constexpr char kDatabaseFile[] = "pelmora.db";
constexpr char kBackupFolder[] = "respaldos";  // beside the database file
constexpr int kFirstPort = 8080;
constexpr int kFurtherPorts = 19;
// Windows gives a console program about 5 s once its window is closed.
constexpr std::chrono::milliseconds kStopBudget{3500};
constexpr std::chrono::milliseconds kStopGrace{1500};

// One line on standard error: local "YYYY/MM/DD HH:MM:SS", a blank and the
// error's text; then the process ends with status 1.
[[noreturn]] void Fatal(const Status& status) {
  const pelmora::platform::LocalTime now = pelmora::platform::LocalTimeAt(std::time(nullptr));
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "%04d/%02d/%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  pelmora::platform::WriteError(std::string(stamp) + " " + status.message() + "\n");
  std::exit(1);
}

#ifdef _WIN32
constexpr char kProgramFile[] = "pelmora.exe";
#else
constexpr char kProgramFile[] = "el programa pelmora";
#endif

// Whether a new file can be made in `folder`: a trial file with a random
// name, removed at once.
bool TakesNewFiles(const std::filesystem::path& folder) {
  std::array<uint8_t, 8> random{};
  (void)pelmora::platform::RandomBytes(random.data(), random.size());  // a clash is harmless
  const std::filesystem::path trial =
      folder / ("pelmora-prueba-" + pelmora::platform::Hex(random) + ".tmp");
  const bool created = std::ofstream(trial, std::ios::binary).is_open();
  std::error_code ignored;
  std::filesystem::remove(trial, ignored);
  return created;
}

// The database and the engine's log files beside it are made in the working
// folder. Started from a place that takes no new files (inside a zip, under
// "Program Files", a read-only disk), the program says so in words a teacher
// can act on, instead of the engine's bare "unable to open database file".
Status CheckWorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (!error && TakesNewFiles(folder)) return Status::Ok();
  const std::u8string name = error ? u8"." : folder.u8string();
  return Status::Error("Pelmora no puede guardar sus datos (pelmora.db) en la carpeta «" +
                       std::string(name.begin(), name.end()) +
                       "», porque no se puede escribir en ella. Copia " + kProgramFile +
                       " a una carpeta tuya, por ejemplo Documentos, e inícialo desde allí.");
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
  pelmora::platform::WriteOut(banner);
}

std::shared_ptr<pelmora::backup::AutoBackup> StartAutomaticBackups(
    std::shared_ptr<pelmora::store::Store> store) {
  namespace fs = std::filesystem;
  pelmora::backup::Options options;
  std::error_code error;
  options.folder = fs::absolute(kBackupFolder, error);
  if (error) options.folder = kBackupFolder;
  options.copy = [store](const std::string& path) { return store->Backup(path); };
  options.voting_open_in = pelmora::store::Store::VotingOpenIn;
  options.ballots_in = pelmora::store::Store::BallotsIn;
  options.rehearsal_in = pelmora::store::Store::RehearsalIn;
  // A copy is compacted, so never larger than the file and its log together.
  options.copy_size = []() -> std::optional<uint64_t> {
    std::error_code error;
    uint64_t size = fs::file_size(kDatabaseFile, error);
    if (error) return std::nullopt;
    uint64_t log = fs::file_size(std::string(kDatabaseFile) + "-wal", error);
    return size + (error ? 0 : log);
  };
  auto backups = std::make_shared<pelmora::backup::AutoBackup>(std::move(options));
  // A rehearsal erased just before the program stopped may have left its
  // copies behind: with none in the file, no copy may hold one.
  auto rehearsal = store->Rehearsal();
  if (rehearsal.ok() && rehearsal.value().State == pelmora::store::RehearsalState::kNone) {
    backups->DeleteRehearsalCopies();
  }
  backups->Start();
  return backups;
}

}  // namespace

int main() {
#if defined(__GLIBC__)
  // Replies of several megabytes (the ballot with its photos) come and go on
  // many threads: served from their own mappings, they go back to the system
  // when freed instead of staying resident in each thread's heap.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  namespace platform = pelmora::platform;
  platform::PrepareConsole("Pelmora");

  pelmora::http::TransportLimits limits;
  limits.open_file_limit = platform::RaiseOpenFileLimit();
  // Windows ends a program about 5 s after its console window was closed,
  // so the whole orderly stop fits in kStopBudget: the requests in flight
  // get part of it, the final checkpoint what is left. A close whose copy
  // it cuts short is copied at the next start.
  limits.stop_grace = kStopGrace;

  if (Status folder = CheckWorkingFolder(); !folder.ok()) Fatal(folder);
  auto database = pelmora::db::Open(kDatabaseFile);
  if (!database.ok()) Fatal(database.status());

  // Closing the window or Ctrl+C: answer the votes in flight, then leave the
  // whole file in pelmora.db, with an empty write-ahead log beside it. Set up
  // before any other thread starts (the automatic copies' worker among them),
  // so that the signal reaches no thread but the one that waits for it.
  pelmora::http::HttpServer http(limits);
  std::promise<void> stopped;
  platform::OnStopRequest([&http, &stopped, database = database.value()] {
    const auto deadline = std::chrono::steady_clock::now() + kStopBudget;
    http.Stop();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // On failure (a copy's reader still holds the log) the log stays, and is
    // as safe. A budget already spent waits not at all.
    (void)database->Lock().CheckpointLogWaitingAtMost(left);
    stopped.set_value();
  });

  auto store = std::make_shared<pelmora::store::Store>(database.value());
  auto accounts = std::make_shared<pelmora::auth::Manager>(database.value());
  auto backups = StartAutomaticBackups(store);
  auto port = pelmora::startup::FreePort(kFirstPort, kFurtherPorts,
                                         [&http](int free) { return http.Listen(free).ok(); });
  if (!port.ok()) Fatal(port.status());
  auto channels = std::make_shared<pelmora::auth::Channels>();
  pelmora::http::Handler service =
      pelmora::api::New(store, accounts, port.value(), backups, channels);
  const std::string address = pelmora::startup::LANIP();
  const std::string panel_url = "http://localhost:" + std::to_string(port.value());
  WriteBanner(panel_url, "http://" + address + ":" + std::to_string(port.value()) + "/votar");
  platform::OpenBrowser(panel_url);

  Status served = http.Serve(std::move(service), pelmora::api::NewHeadCheck(accounts, channels));
  if (!served.ok()) Fatal(served);
  stopped.get_future().wait();
  return 0;
}
