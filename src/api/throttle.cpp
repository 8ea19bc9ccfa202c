/*
 * Counts guesses per client and refuses a client for growing spells once it has used up its
 * allowance. Throttle does this for one kind of key: Attempt records a failure in advance, then
 * Succeeded erases the client's entry or Withdraw removes that single failure. GuessThrottle runs
 * four of them over the same guess, and a guess must pass all four. The time given to Attempt
 * doubles as the guess's identity, so the later call must be given exactly the same value.
 */
#include "api/throttle.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pelmora::api {

Throttle::Clock::time_point Throttle::lastEvent(const Entry& entry) {
  if (entry.failures.empty()) return entry.blocked_until;
  return std::max(entry.blocked_until, entry.failures.back());
}

// The end of a refusal counts as an event, so with a window of 600 s a client refused until t=1000
// is kept until t=1600, however old its failures are.
bool Throttle::stale(const Entry& entry, Clock::time_point now) const {
  return now - lastEvent(entry) > options_.window;
}

void Throttle::makeRoom(Clock::time_point now) {
  std::erase_if(clients_, [&](const auto& client) { return stale(client.second, now); });
  // A live entry is dropped only when sweeping out the stale ones left the table full.
  if (clients_.size() < options_.max_clients) return;
  // Every entry is live: an address that is not refused now goes before one
  // that is, and among those the one whose last failure or refusal is oldest.
  auto rank = [now](const Entry& entry) {
    return std::make_pair(entry.blocked_until > now, lastEvent(entry));
  };
  auto stalest = std::min_element(
      clients_.begin(), clients_.end(),
      [&](const auto& a, const auto& b) { return rank(a.second) < rank(b.second); });
  clients_.erase(stalest);
}

std::chrono::seconds Throttle::Attempt(std::string_view client, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = clients_.find(client);
  if (found == clients_.end()) {
    if (clients_.size() >= options_.max_clients) makeRoom(now);
    found = clients_.emplace(std::string(client), Entry{}).first;
  }
  Entry& entry = found->second;
  if (entry.blocked_until > now) {
    // Rounded up, since zero means leave to try: with 200 ms left the answer is 1 second.
    auto wait = std::chrono::ceil<std::chrono::seconds>(entry.blocked_until - now);
    return std::max(wait, std::chrono::seconds{1});
  }
  // This clears the delay as well, while the loop below drops only failures older than the window,
  // so a client still under watch keeps its doubled delay.
  if (stale(entry, now)) entry = Entry{};  // a quiet window forgives the past
  while (!entry.failures.empty() && now - entry.failures.front() > options_.window) {
    entry.failures.pop_front();
  }
  entry.failures.push_back(now);
  // Keeps the list at allowed_failures entries at most, however many guesses follow the first
  // refusal.
  if (entry.failures.size() > options_.allowed_failures) entry.failures.pop_front();
  // Once refused, an address stays under watch: each failure after a wait
  // earns the next, longer wait, until a success or a quiet window.
  if (entry.failures.size() == options_.allowed_failures || entry.next_delay.count() > 0) {
    // Saved so that Withdraw can undo this step if the guess turns out not to count.
    entry.delay_before = entry.next_delay;
    // With the default options the refusals last 60, 120, 240, 480 and then 900 seconds, as 960 is
    // cut to the longest delay.
    entry.next_delay = entry.next_delay.count() == 0
                           ? options_.first_delay
                           : std::min(entry.next_delay * 2, options_.longest_delay);
    // The refusal starts with this attempt but does not stop it: by default the fifth failure in a
    // window still gets zero back, and the sixth attempt has to wait.
    entry.blocked_until = now + entry.next_delay;
  }
  return std::chrono::seconds{0};
}

void Throttle::Succeeded(std::string_view client) {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = clients_.find(client);
  if (found != clients_.end()) clients_.erase(found);
}

void Throttle::Withdraw(std::string_view client, Clock::time_point attempted) {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = clients_.find(client);
  if (found == clients_.end()) return;
  Entry& entry = found->second;
  auto failure = std::find(entry.failures.rbegin(), entry.failures.rend(), attempted);
  if (failure == entry.failures.rend()) return;
  // A reverse iterator's base is the element after it, so stepping on by one first yields the
  // forward iterator to the very failure found.
  entry.failures.erase(std::next(failure).base());
  // True only if this attempt began the latest refusal. A fifth guess at t=100 blocks until 160
  // with a delay of 60; taking it back restores the delay of 0 and ends the refusal at 100. A
  // refusal begun by another attempt stays.
  if (entry.next_delay.count() > 0 && entry.blocked_until == attempted + entry.next_delay) {
    entry.next_delay = entry.delay_before;
    entry.blocked_until = attempted;
  }
}

size_t Throttle::TrackedClients() {
  std::lock_guard<std::mutex> lock(mu_);
  return clients_.size();
}

namespace {

// Only the allowance grows; the window, the delays and the table's size stay as they are. By
// default the four limits below allow 5, 20, 20 and 80 failures.
ThrottleOptions times(ThrottleOptions options, size_t factor) {
  options.allowed_failures *= factor;
  return options;
}

}  // namespace

GuessThrottle::GuessThrottle(ThrottleOptions options)
    : per_target_(options),
      per_address_(times(options, kTargetsPerDevice)),
      per_network_target_(times(options, kDevicesPerNetwork)),
      per_network_(times(options, kTargetsPerDevice * kDevicesPerNetwork)) {}

std::string GuessThrottle::targetKey(std::string_view who, std::string_view target) {
  // No address holds a line break, so no pair of address and target can
  // pass for another.
  std::string key(who);
  key += '\n';
  key += target;
  return key;
}

std::chrono::seconds GuessThrottle::Attempt(std::string_view address, std::string_view network,
                                            std::string_view target, Clock::time_point now) {
  const std::pair<Throttle*, std::string> limits[] = {
      {&per_target_, targetKey(address, target)},
      {&per_address_, std::string(address)},
      {&per_network_target_, targetKey(network, target)},
      {&per_network_, std::string(network)},
  };
  // A limit that refuses has recorded nothing for this guess, so only those before it need
  // undoing: when the third refuses, the first two withdraw theirs.
  for (size_t i = 0; i < std::size(limits); ++i) {
    std::chrono::seconds wait = limits[i].first->Attempt(limits[i].second, now);
    if (wait.count() == 0) continue;
    // A guess refused is no guess: the limits that counted it take it back.
    for (size_t j = 0; j < i; ++j) limits[j].first->Withdraw(limits[j].second, now);
    return wait;
  }
  return std::chrono::seconds{0};
}

void GuessThrottle::Succeeded(std::string_view address, std::string_view network,
                              std::string_view target, Clock::time_point attempted) {
  // The right guess clears this address's record at this target, while the wider limits give back
  // just the one guess, so failures at other targets or from other addresses still count.
  per_target_.Succeeded(targetKey(address, target));
  per_address_.Withdraw(address, attempted);
  per_network_target_.Withdraw(targetKey(network, target), attempted);
  per_network_.Withdraw(network, attempted);
}

}  // namespace pelmora::api
