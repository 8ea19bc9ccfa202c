// The booths that asked to pair with an address and were not paired then:
// a waiting device (enabling its address pairs it, when it was the only one
// that asked), or a device refused at a station paired with another (the
// panel then offers to pair again). Each is known by the digest of its
// secret. In memory only, and bounded: past the capacity the address asked
// for longest ago goes.
//
// Thread safety: every member may be called from any thread at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pelmora::api {

class PairingRequests {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit PairingRequests(size_t capacity);
  PairingRequests(const PairingRequests&) = delete;
  PairingRequests& operator=(const PairingRequests&) = delete;

  // A device with `digest` asked to pair with `address` at `when`.
  void Asked(const std::string& address, const std::string& digest, TimePoint when);
  // The distinct digests that asked for `address` at `since` or later, the
  // most recent first.
  std::vector<std::string> AskedSince(const std::string& address, TimePoint since) const;
  void Forget(const std::string& address);

 private:
  // Devices remembered per address at most: enough to tell one from many.
  static constexpr size_t kPerAddress = 4;
  struct Askers {
    std::map<std::string, TimePoint> by_digest;
    TimePoint last{};
  };

  const size_t capacity_;
  mutable std::mutex mu_;
  std::map<std::string, Askers, std::less<>> by_address_;  // GUARDED_BY(mu_)
};

}  // namespace pelmora::api
