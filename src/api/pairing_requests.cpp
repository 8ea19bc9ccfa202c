/*
 * Keeps, per address, the digests that asked to pair and when, under one mutex, with both the
 * addresses and the digests of each address bounded. Asked makes room by dropping the entry with
 * the oldest time, and AskedSince filters by time and answers with copies, so its result stays
 * valid after the lock is released.
 */
#include "api/pairing_requests.h"

#include <algorithm>
#include <utility>

namespace pelmora::api {
namespace {

// Scans the whole map. The map must not be empty: min_element would return end(), which erase does
// not accept.
template <typename Map, typename Less>
typename Map::iterator oldestOf(Map& map, Less earlier) {
  return std::min_element(map.begin(), map.end(), earlier);
}

}  // namespace

PairingRequests::PairingRequests(size_t capacity) : capacity_(capacity) {}

void PairingRequests::Asked(const std::string& address, const std::string& digest, TimePoint when) {
  std::lock_guard<std::mutex> lock(mu_);
  // Only a new address can push another out; a known one is updated in place even at capacity.
  if (!by_address_.contains(address) && by_address_.size() >= capacity_) {
    by_address_.erase(oldestOf(
        by_address_, [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
  }
  Askers& askers = by_address_[address];
  askers.by_digest[digest] = when;
  // Times may arrive out of order, so `last` never moves back.
  askers.last = std::max(askers.last, when);
  // A fifth digest drops the one with the oldest time, which may be the one just added.
  if (askers.by_digest.size() > kPerAddress) {
    askers.by_digest.erase(oldestOf(
        askers.by_digest, [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
}

std::vector<std::string> PairingRequests::AskedSince(const std::string& address,
                                                     TimePoint since) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = by_address_.find(address);
  if (found == by_address_.end()) return {};
  std::vector<std::pair<TimePoint, std::string>> recent;
  for (const auto& [digest, when] : found->second.by_digest) {
    if (when >= since) recent.emplace_back(when, digest);
  }
  // Pairs compare by time first, then digest, so equal times still give a fixed order.
  std::sort(recent.begin(), recent.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<std::string> digests;
  for (auto& [when, digest] : recent) digests.push_back(std::move(digest));
  return digests;
}

void PairingRequests::Forget(const std::string& address) {
  std::lock_guard<std::mutex> lock(mu_);
  by_address_.erase(address);
}

}  // namespace pelmora::api
