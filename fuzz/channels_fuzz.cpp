// The device channels' check of a request's header, and base64url. The
// input's first line is the request body; each further line is a header
// value, checked in order on one fresh channel, where "@" stands for the
// channel's id and a last part "!" for the true code over the line's counter
// text (so that the fuzzer reaches the window, which no guessed code could).
// Every verdict must match a model of the window: only a true code over a
// well-formed counter is ever proven or replayed, each counter at most once.
// Every line must also go through base64url both ways canonically.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "auth/channels.h"
#include "platform/platform.h"

namespace {

using pelmora::auth::ChannelOwner;
using pelmora::auth::Channels;
namespace platform = pelmora::platform;

constexpr std::string_view kMethod = "POST";
constexpr std::string_view kTarget = "/api/vote";
constexpr uint64_t kMaxCounter = (uint64_t{1} << 53) - 1;

void Require(bool holds) {
  if (!holds) std::abort();
}

const std::array<uint8_t, 32>& Key() {
  static const std::array<uint8_t, 32> key = [] {
    std::array<uint8_t, 32> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(7 * i + 1);
    return bytes;
  }();
  return key;
}

// The true code over any counter text, written from the wire format rather
// than through the code under test.
std::string TrueCode(std::string_view id, std::string_view counter, std::string_view body) {
  std::string message = "pelmora channel v1\n";
  message.append(id).append("\n").append(counter).append("\n").append(kMethod).append("\n");
  message.append(kTarget).append("\n").append(
      platform::Base64Url(platform::BytesView(platform::Sha256(body))));
  return platform::Base64Url(
      platform::BytesView(platform::HmacSha256(platform::BytesView(Key()), message)).substr(0, 16));
}

// The counter a client may write: what std::from_chars reads in full, written
// back the same by std::to_string, from 1 to 2^53 - 1.
std::optional<uint64_t> WellFormedCounter(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kMaxCounter || std::to_string(value) != text) return std::nullopt;
  return value;
}

void CheckBase64Url(std::string_view text) {
  if (std::optional<std::string> decoded = platform::FromBase64Url(text)) {
    Require(platform::Base64Url(*decoded) == text);
  }
  Require(platform::FromBase64Url(platform::Base64Url(text)) == std::string(text));
}

// The window as a set of every counter accepted and the highest of them.
struct Model {
  std::set<uint64_t> accepted;
  uint64_t highest = 0;
  bool Fresh(uint64_t counter) const {
    return counter > highest || (highest - counter < 256 && !accepted.contains(counter));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first_line = std::min(input.find('\n'), input.size());
  const std::string_view body = input.substr(0, first_line);
  CheckBase64Url(body);

  const ChannelOwner owner{"token", "", ""};
  Channels channels;
  std::optional<std::string> opened = channels.Open(Key(), owner);
  Require(opened.has_value());
  const std::string& id = *opened;
  Model model;

  size_t start = first_line + 1;
  while (start < input.size()) {
    const size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    CheckBase64Url(line);

    std::string header;
    for (char c : line) {
      if (c == '@') {
        header += id;
      } else {
        header.push_back(c);
      }
    }
    // The line's parts as a client would write them: id, counter, code.
    const size_t first_dot = header.find('.');
    const size_t last_dot = header.rfind('.');
    std::optional<uint64_t> counter;
    bool true_code = false;
    if (first_dot != std::string::npos && last_dot != first_dot) {
      const std::string counter_text = header.substr(first_dot + 1, last_dot - first_dot - 1);
      if (header.substr(last_dot + 1) == "!") {
        header.replace(last_dot + 1, 1, TrueCode(header.substr(0, first_dot), counter_text, body));
      }
      counter = WellFormedCounter(counter_text);
      true_code =
          header.substr(0, first_dot) == id &&
          header.substr(last_dot + 1) == TrueCode(header.substr(0, first_dot), counter_text, body);
    }

    Channels::Check check = channels.Verify(header, kMethod, kTarget, body);
    if (!counter || !true_code) {
      Require(check.verdict == Channels::Verdict::kUnknown);
      continue;
    }
    Require(channels.Peek(header) == owner);
    if (model.Fresh(*counter)) {
      Require(check.verdict == Channels::Verdict::kProven);
      Require(check.id == id && check.owner == owner);
      model.accepted.insert(*counter);
      model.highest = std::max(model.highest, *counter);
    } else {
      Require(check.verdict == Channels::Verdict::kReplayed);
    }
  }
  return 0;
}
