/*
 * Opens many slow connections to a running server and measures how long it puts up with them. The
 * flood's constructor connects and sends each kind's first bytes; after that Observe alone notices
 * closes and feeds the trickles, whether it is reached from the constructor, AwaitConnected or
 * Watch. It records each close in sockets_, which the counting methods read, so their answers are
 * only as fresh as the last Observe. Apart from the flood, one function reads a process's memory
 * from /proc and another sends overlapping requests with large declared bodies.
 */
#include "harness/hostile_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

#include "harness/binary_harness.h"

namespace pelmora::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a connection without waiting for it: the flood goes on watching
// its earlier connections while the kernel completes this one.
int StartConnectFrom(const std::string& source, const std::string& address, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  to.sin_port = htons(static_cast<uint16_t>(port));
  // Binding first fixes the source address, while the port left at 0 lets the kernel choose one.
  // EINPROGRESS is the normal answer of a nonblocking connect and counts as success here;
  // AwaitConnected learns the real outcome.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendText(int fd, const std::string& text) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test. The result is dropped because Observe's recv is what notices a close.
  [[maybe_unused]] ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

}  // namespace

const char* FloodKindName(FloodKind kind) {
  switch (kind) {
    case FloodKind::kIdle:
      return "idle";
    case FloodKind::kHalfHead:
      return "half a head";
    case FloodKind::kTrickle:
      return "body at 1 byte/s";
  }
  return "";
}

ConnectionFlood::ConnectionFlood(const TestNetwork& network, int device, int port, size_t count) {
  const std::string source = network.device_address(device);
  const std::string host_port = network.host_address() + ":" + std::to_string(port);
  network.RunInside([&] {
    for (size_t i = 0; i < count; ++i) {
      Socket socket;
      // Kinds rotate by attempt, not by success, and a failed attempt is not retried, so sockets_
      // may end up shorter than count.
      socket.kind = kFloodKinds[i % kFloodKinds.size()];
      socket.fd = StartConnectFrom(source, network.host_address(), port);
      if (socket.fd < 0 || !AwaitConnected(socket.fd)) {
        if (socket.fd >= 0) ::close(socket.fd);
        continue;
      }
      // A connection's time starts once it is made: a client that outruns
      // the listen queue waits in the kernel for a resent handshake.
      socket.opened = socket.last_byte = Clock::now();
      if (socket.kind == FloodKind::kHalfHead) {
        // The blank line that would end the head is left out, so the server keeps waiting for more
        // headers.
        SendText(socket.fd, "GET /api/session HTTP/1.1\r\nHost: " + host_port + "\r\n");
      } else if (socket.kind == FloodKind::kTrickle) {
        // This head is complete and promises 200 bytes, of which only the brace goes out now; at
        // one byte a second the other 199 need over three minutes.
        SendText(socket.fd,
                 "POST /api/vote HTTP/1.1\r\nHost: " + host_port +
                     "\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{");
      }
      sockets_.push_back(socket);
      // Closes at once are noted as they come, not when the flood is over.
      if (sockets_.size() % 50 == 0) Observe(0);
    }
  });
}

bool ConnectionFlood::AwaitConnected(int fd) {
  const auto give_up = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < give_up) {
    pollfd pending{fd, POLLOUT, 0};
    // poll also reports a refused connection as ready, so SO_ERROR must tell success (0) from
    // failure.
    if (::poll(&pending, 1, 10) > 0) {
      int error = 0;
      socklen_t size = sizeof error;
      return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    Observe(0);  // the earlier connections' closes keep being noted meanwhile
  }
  return false;
}

ConnectionFlood::~ConnectionFlood() {
  for (const Socket& socket : sockets_) ::close(socket.fd);
}

size_t ConnectionFlood::Observe(int wait_ms) {
  std::vector<pollfd> watched;
  // Closed sockets are skipped, so positions in watched and sockets_ differ; these pointers lead
  // back, and stay valid because nothing is added to sockets_ during the call.
  std::vector<Socket*> owners;
  for (Socket& socket : sockets_) {
    if (socket.closed_after >= 0) continue;
    watched.push_back({socket.fd, POLLIN, 0});
    owners.push_back(&socket);
  }
  if (watched.empty()) return 0;
  ::poll(watched.data(), watched.size(), wait_ms);
  const auto now = Clock::now();
  size_t open = watched.size();
  for (size_t i = 0; i < watched.size(); ++i) {
    Socket& socket = *owners[i];
    if (watched[i].revents != 0) {
      char byte;
      // Zero means an orderly close and a negative result a reset. A reply sent before the close
      // is drained one byte per call, and the connection counts as open until then.
      if (::recv(socket.fd, &byte, 1, MSG_DONTWAIT) <= 0) {
        socket.closed_after = Seconds(now - socket.opened);
        --open;
        continue;
      }
    }
    if (socket.kind == FloodKind::kTrickle && now - socket.last_byte >= std::chrono::seconds(1)) {
      SendText(socket.fd, "x");
      socket.last_byte = now;
    }
  }
  return open;
}

size_t ConnectionFlood::Watch(Clock::time_point until) {
  size_t open;
  // Observe runs before the clock is checked, so even an `until` already past gives a fresh count.
  while ((open = Observe(100)) > 0 && Clock::now() < until) {
  }
  return open;
}

size_t ConnectionFlood::ClosedWithin(double seconds) const {
  return std::count_if(sockets_.begin(), sockets_.end(), [seconds](const Socket& socket) {
    return socket.closed_after >= 0 && socket.closed_after <= seconds;
  });
}

// With the same limit this complements ClosedWithin: for 2 seconds, a close at 2.0 counts there,
// while one at 2.1 or a connection still open counts here.
size_t ConnectionFlood::Held(double held_after) const {
  return std::count_if(sockets_.begin(), sockets_.end(), [held_after](const Socket& socket) {
    return socket.closed_after < 0 || socket.closed_after > held_after;
  });
}

double ConnectionFlood::LongestHeld(FloodKind kind, double held_after) const {
  double longest = 0;
  for (const Socket& socket : sockets_) {
    if (socket.kind != kind) continue;
    const double held =
        socket.closed_after < 0 ? Seconds(Clock::now() - socket.opened) : socket.closed_after;
    if (held > held_after) longest = std::max(longest, held);
  }
  return longest;
}

double ResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel writes this value in kB after some blanks, which stod skips before stopping at
    // the unit: 51200 kB gives 50.
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

size_t DeclareHugeBodies(int port, const std::string& target, size_t count, size_t declared) {
  std::atomic<size_t> refused = 0;
  std::vector<std::unique_ptr<HttpConnection>> clients;
  for (size_t i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<HttpConnection>(port, std::chrono::seconds(20)));
  }
  const std::string head =
      "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(declared) +
      "\r\n\r\n";
  const std::string first_part(64 * 1024, ' ');
  // Every head goes out before any reply is read, so the requests overlap.
  for (auto& client : clients) client->SendRaw(head);
  std::vector<std::thread> senders;
  for (auto& client : clients) {
    // ReadReply blocks, so each client gets its own thread. Capturing client by reference works
    // because the vector stays unchanged until the joins.
    senders.emplace_back([&client, &first_part, &refused] {
      client->SendRaw(first_part);
      if (client->ReadReply().status == 413) ++refused;
    });
  }
  for (std::thread& sender : senders) sender.join();
  return refused;
}

}  // namespace pelmora::testing
