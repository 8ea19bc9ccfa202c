// The HTTP service: the route table, the guards, the JSON endpoints and the
// serving of the built front end; and the network functions of start-up.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "backup/backup.h"
#include "base/status.h"
#include "platform/platform.h"
#include "server/http.h"
#include "store/store.h"

namespace pelmora::server {

// Builds the request handler of the process: every API route behind its
// guard, and the front end's files with the single-page fallback.
// `backups`, when given, is told of every ballot and every close.
Handler New(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
            std::shared_ptr<backup::AutoBackup> backups = nullptr);

// The checks made on every request's head before its body is read: the
// Host header must name this computer (else 421), an Origin header must name
// the same host (else 403), and a POST or DELETE under "/api/" must declare
// JSON (else 415). A request that passes may carry 64 KiB of body, or more
// on POST "/api/election" and "/api/roll" when an administrator's session
// sends it; a larger declared body is refused with 413.
HeadCheck NewHeadCheck(std::shared_ptr<auth::Manager> auth);

// Bounds that keep one client, or many, from tying the server up.
struct TransportLimits {
  // The first request's head must arrive within this time of the
  // connection; a later one within this time of its first byte.
  std::chrono::milliseconds head_deadline{std::chrono::seconds(10)};
  // A kept-alive connection may wait this long for its next request.
  std::chrono::milliseconds idle_deadline{std::chrono::seconds(60)};
  // A body must arrive, and a reply be taken, at this average pace at least,
  // after a head_deadline's allowance.
  uint64_t min_bytes_per_second = 32 * 1024;
  // Open connections in all, and from one address (loopback is exempt);
  // over either cap a new connection is closed at once. The total is also
  // kept under the process's open-file limit.
  size_t max_connections = 1000;
  size_t max_per_address = 64;
  std::optional<uint64_t> open_file_limit;
  // How long a stop lets the requests in flight finish.
  std::chrono::milliseconds stop_grace{std::chrono::seconds(5)};
  // Threads that read, handle and write requests (handlers run on them).
  int threads = 8;
};

// The HTTP/1.1 server: every local address (IPv6 and IPv4 on one socket,
// IPv4 alone where IPv6 is off), a few threads for any number of
// connections, each bounded by TransportLimits.
//
// Thread safety: Stop may be called from any thread while Serve runs.
class HttpServer {
 public:
  explicit HttpServer(TransportLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on `port` and serves: each request's head goes to `check`, then
  // its body is read within the verdict's limit and the whole request goes
  // to `handler`. Returns the listener's error, or ok once stopped. Call once.
  Status Serve(int port, Handler handler, HeadCheck check);

  // Stops accepting, closes the connections that wait for a request, lets
  // the requests in flight finish (up to stop_grace, then ends them) and
  // returns once Serve has nothing left running. Also before Serve, which
  // then returns at once.
  void Stop();

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

// The first port from `start` to `start + further` on which a listener can be
// opened, else "no hay puerto libre entre S y S+N".
Result<int> FreePort(int start, int further);

// The machine's private IPv4 address on the school network, or "localhost":
// the interfaces that carry the default route are considered first.
std::string LANIP();
// The same choice over a given list of interfaces (nothing: "localhost").
std::string ChooseLANIP(const std::optional<std::vector<platform::NetInterface>>& interfaces);

// Shows `url` in the default browser, without waiting; silent on failure.
void OpenBrowser(const std::string& url);

}  // namespace pelmora::server
