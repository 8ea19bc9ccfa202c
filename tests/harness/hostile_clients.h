// Clients that try to tie the real program up, for the hostile-network tests
// and the benchmark: a flood of connections that stay idle, send half a
// head, or trickle a body a byte a second; and requests that declare huge
// bodies. Traffic goes only to loopback or to a TestNetwork's addresses.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "harness/test_network.h"

namespace pelmora::testing {

enum class FloodKind { kIdle, kHalfHead, kTrickle };
inline constexpr std::array<FloodKind, 3> kFloodKinds = {FloodKind::kIdle, FloodKind::kHalfHead,
                                                         FloodKind::kTrickle};
const char* FloodKindName(FloodKind kind);

// `count` connections from the network's device `device` to the program at
// the network's host address, the kinds taking turns.
class ConnectionFlood {
 public:
  ConnectionFlood(const TestNetwork& network, int device, int port, size_t count);
  ~ConnectionFlood();
  ConnectionFlood(const ConnectionFlood&) = delete;
  ConnectionFlood& operator=(const ConnectionFlood&) = delete;

  size_t opened() const { return sockets_.size(); }
  // Feeds the trickling bodies and notes each close by the program, until
  // `until` or until every connection is closed. Returns the connections
  // still open. Not to be called from two threads at once.
  size_t Watch(std::chrono::steady_clock::time_point until);
  // Connections closed within `seconds` of being opened.
  size_t ClosedWithin(double seconds) const;
  // The longest time a connection of `kind` stayed open, among those the
  // program held (closed later than `held_after` seconds, or still open).
  double LongestHeld(FloodKind kind, double held_after) const;
  size_t Held(double held_after) const;

 private:
  // Notes closes and feeds the trickles, waiting up to `wait_ms` for news;
  // the connections still open.
  size_t Observe(int wait_ms);
  // Waits for a started connection to be made, observing meanwhile.
  bool AwaitConnected(int fd);

  struct Socket {
    int fd = -1;
    FloodKind kind;
    std::chrono::steady_clock::time_point opened;
    double closed_after = -1;  // seconds; -1 while open
    std::chrono::steady_clock::time_point last_byte;
  };
  std::vector<Socket> sockets_;
};

// The program's resident memory in MiB (VmRSS), or -1.
double ResidentMiB(pid_t pid);

// `count` clients at once, without a session, each declaring a body of
// `declared` bytes to POST `target` on 127.0.0.1:port and sending its first
// 64 KiB: how many were answered 413.
size_t DeclareHugeBodies(int port, const std::string& target, size_t count, size_t declared);

}  // namespace pelmora::testing
