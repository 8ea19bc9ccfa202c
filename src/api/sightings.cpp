/*
 * Keeps one map from address to its latest time, behind one mutex. Record adds an address or moves
 * its time forward, and drops the oldest entry when a new address finds the map full. The readers
 * return copies, so nothing they give out depends on the lock.
 */
#include "api/sightings.h"

#include <algorithm>

namespace pelmora::api {

// A capacity of 0 becomes 1, so that a full map has an entry for forgetOldest to erase.
Sightings::Sightings(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void Sightings::Record(std::string_view address, TimePoint when) {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = seen_.find(address);
  if (found != seen_.end()) {
    found->second = std::max(found->second, when);
    return;
  }
  // Only a new address gets here, so repeated sightings push nobody out.
  if (seen_.size() >= capacity_) forgetOldest();
  seen_.emplace(std::string(address), when);
}

std::optional<Sightings::TimePoint> Sightings::LastSeen(std::string_view address) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = seen_.find(address);
  if (found == seen_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> Sightings::SeenSince(TimePoint since) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> addresses;
  for (const auto& [address, when] : seen_) {
    if (when >= since) addresses.push_back(address);
  }
  return addresses;
}

void Sightings::Forget(std::string_view address) {
  std::lock_guard<std::mutex> lock(mu_);
  if (auto found = seen_.find(address); found != seen_.end()) seen_.erase(found);
}

void Sightings::forgetOldest() {
  auto oldest = std::min_element(seen_.begin(), seen_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
  seen_.erase(oldest);
}

}  // namespace pelmora::api
