// The HTTP/1.1 transport: listening, connections with their deadlines and
// caps, reading each request within its limits and writing its reply. It
// calls the application through a Handler and a HeadCheck and knows nothing
// else of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/status.h"
#include "http/http.h"

namespace pelmora::http {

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
  // Open connections in all, from one address, and from one network (an
  // IPv6 /64, as http::NetworkKey groups them, which a whole school may
  // share); loopback is exempt. Over any cap a new connection is closed at
  // once. The total is also kept under the process's open-file limit.
  size_t max_connections = 1000;
  size_t max_per_address = 64;
  size_t max_per_network = 512;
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

  // The same in two steps: Listen takes the port at once, so that no other
  // program starting at the same moment can take it between the choice of a
  // port and the banner that names it; Serve then serves on it. Listen may be
  // tried again on another port after a failure, and only before Serve.
  Status Listen(int port);
  Status Serve(Handler handler, HeadCheck check);

  // Stops accepting, closes the connections that wait for a request, lets
  // the requests in flight finish (up to stop_grace, then ends them) and
  // returns once Serve has nothing left running. Also before Serve, which
  // then returns at once.
  void Stop();

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace pelmora::http
