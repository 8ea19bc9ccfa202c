/*
 * Looks up and edits the headers of requests and replies, and decodes the percent escapes of a
 * path. Both Header methods share one search, in which the first match wins.
 */
#include "http/http.h"

#include <algorithm>

#include "base/ascii.h"
#include "platform/platform.h"

namespace pelmora::http {

namespace {

// The view points into the header list, so changing that list may invalidate it. A missing header
// and an empty one read the same.
std::string_view FindHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                            std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (EqualIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

}  // namespace

// Only "%" is special: a "+" stays a plus sign.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // Both digits must be present: "%4" is refused, while in "%41" i + 2 is 2, below the size 3,
    // and "A" results.
    if (i + 2 >= text.size()) return std::nullopt;
    std::optional<std::vector<uint8_t>> byte = platform::FromHex(text.substr(i + 1, 2));
    if (!byte) return std::nullopt;
    decoded.push_back(static_cast<char>(byte->front()));
    i += 2;
  }
  return decoded;
}

std::string_view Request::Header(std::string_view name) const { return FindHeader(headers, name); }

std::string_view Response::Header(std::string_view name) const { return FindHeader(headers, name); }

void Response::SetHeader(std::string_view name, std::string value) {
  std::erase_if(headers,
                [name](const auto& header) { return EqualIgnoringAsciiCase(header.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

void Response::AddHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace pelmora::http
