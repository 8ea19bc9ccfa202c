// The table of device channels and the check of each request's header.
#include "auth/channels.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace pelmora::auth {
namespace {

// The largest integer that a JavaScript number holds exactly: the booths
// and the panel count in one.
constexpr uint64_t kMaxCounter = (uint64_t{1} << 53) - 1;
constexpr size_t kMaxCounterDigits = 16;
constexpr size_t kIdBytes = 16;
constexpr size_t kCodeBytes = 16;

// The message with the body already hashed, so that a large body is hashed
// before the table's lock is taken.
std::string MessageWithBodyHash(std::string_view id, uint64_t counter, std::string_view method,
                                std::string_view target, std::string_view body_hash) {
  std::string message = "pelmora channel v1\n";
  message.append(id).append("\n").append(std::to_string(counter)).append("\n");
  message.append(method).append("\n").append(target).append("\n").append(body_hash);
  return message;
}

std::string BodyHash(std::string_view body) {
  return platform::Base64Url(platform::BytesView(platform::Sha256(body)));
}

// The first 16 bytes of the HMAC: 128 bits are as many as an attacker
// could ever try against, and they keep the header short.
std::string Code(const std::array<uint8_t, 32>& key, std::string_view message) {
  std::array<uint8_t, 32> mac = platform::HmacSha256(platform::BytesView(key), message);
  return std::string(platform::BytesView(mac).substr(0, kCodeBytes));
}

// Decimal, 1 to 2^53 - 1, with no sign, no leading zero and nothing else:
// one text for each counter.
std::optional<uint64_t> ParseCounter(std::string_view text) {
  if (text.empty() || text.size() > kMaxCounterDigits || text[0] == '0') return std::nullopt;
  uint64_t value = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(digit - '0');
  }
  if (value > kMaxCounter) return std::nullopt;
  return value;
}

struct Header {
  std::string_view id;
  uint64_t counter = 0;
  std::string code;  // raw bytes
};

std::optional<Header> ParseHeader(std::string_view value) {
  size_t first = value.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = value.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  Header header;
  header.id = value.substr(0, first);
  std::optional<uint64_t> counter = ParseCounter(value.substr(first + 1, second - first - 1));
  // A third dot is no base64url digit, so the code refuses it.
  std::optional<std::string> code = platform::FromBase64Url(value.substr(second + 1));
  if (header.id.empty() || !counter || !code || code->size() != kCodeBytes) return std::nullopt;
  header.counter = *counter;
  header.code = std::move(*code);
  return header;
}

bool IsSession(const ChannelOwner& owner) {
  return !owner.session_token.empty() && owner.station_address.empty() &&
         owner.station_verifier.empty();
}
bool IsStation(const ChannelOwner& owner) {
  return owner.session_token.empty() && !owner.station_address.empty() &&
         !owner.station_verifier.empty();
}

}  // namespace

std::string ChannelMessage(std::string_view id, uint64_t counter, std::string_view method,
                           std::string_view target, std::string_view body) {
  return MessageWithBodyHash(id, counter, method, target, BodyHash(body));
}

std::string ChannelHeaderValue(std::string_view id, const std::array<uint8_t, 32>& key,
                               uint64_t counter, std::string_view method, std::string_view target,
                               std::string_view body) {
  std::string value(id);
  value.append(".").append(std::to_string(counter)).append(".");
  value.append(platform::Base64Url(Code(key, ChannelMessage(id, counter, method, target, body))));
  return value;
}

Channels::Channel::Channel(const std::array<uint8_t, 32>& key, ChannelOwner owner, uint64_t opened)
    : key(key), owner(std::move(owner)), opened(opened) {}

Channels::Channel::~Channel() { sodium_memzero(key.data(), key.size()); }

Channels::Channels(ChannelsOptions options) : options_(options) {}

std::optional<std::string> Channels::Open(const std::array<uint8_t, 32>& key, ChannelOwner owner) {
  if (!IsSession(owner) && !IsStation(owner)) return std::nullopt;
  std::array<uint8_t, kIdBytes> random{};
  if (!platform::RandomBytes(random.data(), random.size())) return std::nullopt;
  std::string id = platform::Base64Url(platform::BytesView(random));

  std::lock_guard<std::mutex> lock(mu_);
  // 128 random bits that meet a live id are no chance: refuse to guess.
  if (channels_.contains(id)) return std::nullopt;
  if (IsSession(owner)) {
    EraseIfLocked([&](const Channel& channel) { return channel.owner == owner; });
  } else {
    // The booth's oldest channels end first: a booth reloaded many times
    // keeps working on its latest.
    std::vector<Table::iterator> same;
    for (auto it = channels_.begin(); it != channels_.end(); ++it) {
      if (it->second.owner == owner) same.push_back(it);
    }
    std::sort(same.begin(), same.end(),
              [](auto a, auto b) { return a->second.opened < b->second.opened; });
    const size_t keep = std::max<size_t>(options_.per_station, 1) - 1;  // besides the new one
    for (size_t i = 0; i + keep < same.size(); ++i) EraseLocked(same[i]);
  }
  recency_.push_front(id);
  auto [channel, inserted] = channels_.try_emplace(id, key, std::move(owner), ++opened_);
  channel->second.recency = recency_.begin();
  // The new channel itself is the most recent and always stays.
  while (channels_.size() > std::max<size_t>(options_.capacity, 1)) {
    EraseLocked(channels_.find(recency_.back()));
  }
  return id;
}

Channels::Check Channels::Verify(std::string_view header_value, std::string_view method,
                                 std::string_view target, std::string_view body) {
  std::optional<Header> header = ParseHeader(header_value);
  if (!header) return {};
  std::string message =
      MessageWithBodyHash(header->id, header->counter, method, target, BodyHash(body));

  std::lock_guard<std::mutex> lock(mu_);
  auto found = channels_.find(header->id);
  if (found == channels_.end()) return {};
  Channel& channel = found->second;
  // The code first: a forged header must not mark a counter, or anyone
  // could spend a device's counters ahead of it.
  if (!platform::ConstantTimeEqual(Code(channel.key, message), header->code)) return {};
  const uint64_t counter = header->counter;
  if (counter > channel.highest) {
    const uint64_t ahead = counter - channel.highest;
    channel.seen = ahead >= kWindow ? std::bitset<kWindow>() : channel.seen << ahead;
    channel.seen.set(0);
    channel.highest = counter;
  } else {
    const uint64_t below = channel.highest - counter;
    if (below >= kWindow || channel.seen.test(below)) return {Verdict::kReplayed, "", {}};
    channel.seen.set(below);
  }
  recency_.splice(recency_.begin(), recency_, channel.recency);
  return {Verdict::kProven, found->first, channel.owner};
}

std::optional<ChannelOwner> Channels::Peek(std::string_view header_value) const {
  std::optional<Header> header = ParseHeader(header_value);
  if (!header) return std::nullopt;
  std::lock_guard<std::mutex> lock(mu_);
  auto found = channels_.find(header->id);
  if (found == channels_.end()) return std::nullopt;
  return found->second.owner;
}

void Channels::Close(std::string_view id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = channels_.find(id);
  if (found != channels_.end()) EraseLocked(found);
}

void Channels::CloseSession(std::string_view token) {
  if (token.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  EraseIfLocked([&](const Channel& channel) { return channel.owner.session_token == token; });
}

void Channels::CloseStation(std::string_view address) {
  if (address.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  EraseIfLocked([&](const Channel& channel) { return channel.owner.station_address == address; });
}

void Channels::EraseLocked(Table::iterator channel) {
  recency_.erase(channel->second.recency);
  channels_.erase(channel);
}

template <typename Predicate>
void Channels::EraseIfLocked(Predicate matches) {
  for (auto it = channels_.begin(); it != channels_.end();) {
    auto next = std::next(it);
    if (matches(it->second)) EraseLocked(it);
    it = next;
  }
}

}  // namespace pelmora::auth
