// Device channels: what a device that signed in sealed, or a paired booth,
// proves with each request. A channel has an id chosen here, a key that only
// the device and the program know (derived from the sealed request that made
// it), an owner, and a window of the counters it has used, so that a request
// seen on the air and sent again is refused. Kept in memory only; a restart
// ends every channel.
//
// The header a request carries: "<id>.<counter>.<mac>", where id is the
// base64url of 16 random bytes, counter is decimal (1 to 2^53 - 1, no
// leading zeros, no sign) and mac is the base64url of the first 16 bytes of
// HMAC-SHA-256(key, ChannelMessage(...)).
//
// Thread safety: every member may be called from any thread at once; one
// mutex guards the table and is never held while a body is hashed.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::auth {

inline constexpr std::string_view kChannelHeader = "Pelmora-Channel";

// Whose a channel is: a session (its token) or a booth (its address and the
// pairing verifier it proved). Exactly one of the two is set.
struct ChannelOwner {
  std::string session_token;
  std::string station_address;
  std::string station_verifier;
  bool operator==(const ChannelOwner&) const = default;
};

// The text a channel's code covers: "pelmora channel v1", id, counter,
// method, target and the base64url of SHA-256(body), one per line. `method`
// as the request line has it (upper case); `target` is the path as the
// server decodes it, with "?" and the raw query when there is one.
std::string ChannelMessage(std::string_view id, uint64_t counter, std::string_view method,
                           std::string_view target, std::string_view body);
// The header value for a request on channel `id` with `key` (clients: the
// tests, the benchmarks).
std::string ChannelHeaderValue(std::string_view id, const std::array<uint8_t, 32>& key,
                               uint64_t counter, std::string_view method, std::string_view target,
                               std::string_view body);

struct ChannelsOptions {
  // Channels kept at most; past this the least recently used one ends.
  size_t capacity = 2048;
  // Channels of one booth (address and verifier) at most, one at least: its
  // reloads.
  size_t per_station = 4;
};

class Channels {
 public:
  explicit Channels(ChannelsOptions options = {});
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // A new channel for `owner` with `key`; its id, or nothing when the random
  // source failed or `owner` is not exactly one of a session and a booth. A
  // session has at most one channel: a new one replaces it. A booth has at
  // most `per_station`: past that its oldest ends.
  std::optional<std::string> Open(const std::array<uint8_t, 32>& key, ChannelOwner owner);

  enum class Verdict { kProven, kUnknown, kReplayed };
  struct Check {
    Verdict verdict = Verdict::kUnknown;
    std::string id;      // when proven
    ChannelOwner owner;  // when proven
  };
  // Checks a request's header value: the id is known, the code matches
  // (compared in constant time) and the counter is fresh (above the highest
  // seen, or less than 256 below it and not seen yet); then records the
  // counter and counts the channel as used. A malformed value, an unknown
  // id or a wrong code is kUnknown and records nothing; a counter seen
  // before, or 256 or more below the highest, is kReplayed.
  Check Verify(std::string_view header_value, std::string_view method, std::string_view target,
               std::string_view body);
  // The owner of the channel a well-formed header value names, without
  // checking its code or counter: for deciding, before a body is read, how
  // large it may be. Records nothing.
  std::optional<ChannelOwner> Peek(std::string_view header_value) const;

  void Close(std::string_view id);
  // Ends every channel of that owner (sessions: by token; booths: by address,
  // whatever the verifier).
  void CloseSession(std::string_view token);
  void CloseStation(std::string_view address);

 private:
  // The counters of the last 256 accepted: bit i stands for highest - i.
  static constexpr size_t kWindow = 256;

  struct Channel {
    Channel(const std::array<uint8_t, 32>& key, ChannelOwner owner, uint64_t opened);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel();  // wipes the key

    std::array<uint8_t, 32> key;
    ChannelOwner owner;
    uint64_t opened;       // order of opening: a booth's oldest goes first
    uint64_t highest = 0;  // the highest counter accepted; none yet is 0
    std::bitset<kWindow> seen;
    std::list<std::string>::iterator recency;  // its place in recency_
  };
  using Table = std::map<std::string, Channel, std::less<>>;

  // REQUIRES: mu_ is held.
  void EraseLocked(Table::iterator channel);
  // REQUIRES: mu_ is held. Ends every channel for which `matches` is true.
  template <typename Predicate>
  void EraseIfLocked(Predicate matches);

  const ChannelsOptions options_;
  mutable std::mutex mu_;
  Table channels_;                  // by id
  std::list<std::string> recency_;  // ids, the most recently used first
  uint64_t opened_ = 0;             // channels opened so far
};

}  // namespace pelmora::auth
