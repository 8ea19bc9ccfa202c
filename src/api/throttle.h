// Throttling of password guesses: sign-ins and recoveries. Each attempt
// counts as failed from the moment it starts, so that attempts sent in
// parallel cannot all slip through before the first one fails; a success
// takes the count back.
//
// Thread safety: one Throttle is shared by every request thread; its own
// mutex guards its table, and nothing else is called while it is held.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace pelmora::api {

struct ThrottleOptions {
  // Failures allowed within `window` before attempts are refused.
  size_t allowed_failures = 5;
  std::chrono::seconds window{600};
  // The first refusal lasts this long, each further one twice the last.
  std::chrono::seconds first_delay{60};
  std::chrono::seconds longest_delay{900};
  // Addresses tracked at most: a client that makes up addresses cannot
  // grow the table without bound. Past this, the stalest entry goes.
  size_t max_clients = 4096;
};

class Throttle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Throttle(ThrottleOptions options = {}) : options_(options) {}
  Throttle(const Throttle&) = delete;
  Throttle& operator=(const Throttle&) = delete;

  // Zero when `client` may try now (the attempt is then counted as failed
  // until Succeeded), else how long it must wait, in whole seconds.
  std::chrono::seconds Attempt(std::string_view client, Clock::time_point now);
  // Forgets the failures of `client`.
  void Succeeded(std::string_view client);
  // Takes back the one failure counted for the attempt `client` made at
  // `attempted`, and the refusal that attempt began, if it began one.
  void Withdraw(std::string_view client, Clock::time_point attempted);

  size_t TrackedClients();

 private:
  struct Entry {
    std::deque<Clock::time_point> failures;  // within the window, oldest first
    Clock::time_point blocked_until{};
    std::chrono::seconds next_delay{0};    // zero until the address is first refused
    std::chrono::seconds delay_before{0};  // next_delay before the latest refusal began
  };
  // REQUIRES: mu_ is held.
  void makeRoom(Clock::time_point now);
  // Whether nothing happened to `entry` for a whole window, counted from its
  // last failure or the end of its refusal: then it is forgotten.
  // The entry's last failure or refusal; an entry may have no failure left
  // (a success took its only one back).
  static Clock::time_point lastEvent(const Entry& entry);
  bool stale(const Entry& entry, Clock::time_point now) const;

  const ThrottleOptions options_;
  std::mutex mu_;
  std::map<std::string, Entry, std::less<>> clients_;  // GUARDED_BY(mu_)
};

// Guesses from one address at one target (a user's password, or the
// recovery code) are limited on their own, so that a success at one target
// forgives nothing at another: a juror who signs in does not earn more
// guesses at the administrator's password. The address's guesses across all
// targets are limited as well, at several times the rate, so that trying
// many names gains no more guesses than it did before. An IPv6 device may
// take any number of addresses of its /64, which the whole school may share:
// the network's guesses, at one target and in all, are limited again, at a
// few times an address's budget, so that one device's failures never shut
// out another device, and a laptop rotating its addresses gains only a few
// guesses more than one address.
class GuessThrottle {
 public:
  using Clock = Throttle::Clock;
  // Targets an address may exhaust before the address as a whole is refused.
  static constexpr size_t kTargetsPerDevice = 4;
  // Addresses' budgets that their network may use up before it is refused.
  static constexpr size_t kDevicesPerNetwork = 4;

  explicit GuessThrottle(ThrottleOptions options = {});

  // As Throttle::Attempt, for a guess from `address`, of `network`
  // (http::NetworkKey), at `target`.
  std::chrono::seconds Attempt(std::string_view address, std::string_view network,
                               std::string_view target, Clock::time_point now);
  // That guess, made at `attempted`, was right.
  void Succeeded(std::string_view address, std::string_view network, std::string_view target,
                 Clock::time_point attempted);

 private:
  static std::string targetKey(std::string_view who, std::string_view target);

  Throttle per_target_;          // an address at one target
  Throttle per_address_;         // an address at every target
  Throttle per_network_target_;  // a network at one target
  Throttle per_network_;         // a network at every target
};

}  // namespace pelmora::api
