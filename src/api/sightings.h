// When each device address was last seen: at the voting endpoints, so that
// the panel can tell which stations are alive, and asking to become a
// station, so that the panel can list the devices that wait. The time only,
// never what was asked; in memory, and empty after every start.
//
// Bounded: a client that keeps changing its address (an IPv6 device has
// plenty) cannot grow it past its capacity. When it is full, the address seen
// longest ago is forgotten to make room; a live station asks again within
// seconds and is back at once.
//
// Thread safety: every method may be called from many threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::api {

class Sightings {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit Sightings(size_t capacity);
  Sightings(const Sightings&) = delete;
  Sightings& operator=(const Sightings&) = delete;

  // Notes that `address` was seen at `when`; an earlier time never replaces a
  // later one (requests of one device may finish out of order).
  void Record(std::string_view address, TimePoint when);
  // When `address` was last seen, or nothing when it was never seen (or was
  // forgotten to make room).
  std::optional<TimePoint> LastSeen(std::string_view address) const;
  // The addresses seen at `since` or later, in byte order.
  std::vector<std::string> SeenSince(TimePoint since) const;
  // Forgets `address`.
  void Forget(std::string_view address);

 private:
  // REQUIRES: mu_ is held and seen_ is not empty.
  void forgetOldest();

  const size_t capacity_;
  mutable std::mutex mu_;  // guards seen_ only; never held while calling out
  std::map<std::string, TimePoint, std::less<>> seen_;
};

}  // namespace pelmora::api
