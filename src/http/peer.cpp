/*
 * Turns the text that names the other end of a connection into values the rest of the server can
 * compare: a host and port, a loopback verdict, a grouping key, a cookie's value. The functions
 * share no state, so they may be called in any order. Parsers that can refuse input return
 * nothing, while RemoteHost and NetworkKey fall back to the text they were given, so that a limit
 * keyed by it still has a key. Results are owned strings, which outlive the views they were cut
 * from.
 */
#include "http/peer.h"

#ifdef _WIN32
#include <ws2tcpip.h>  // inet_pton, inet_ntop
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"

namespace pelmora::http {
namespace {

bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Splits "host:port" or "[host]:port" the way Go's net.SplitHostPort does:
// the port follows the last colon, and brackets must enclose the host alone.
std::optional<std::string_view> SplitHostPort(std::string_view hostport) {
  size_t last_colon = hostport.rfind(':');
  if (last_colon == std::string_view::npos) return std::nullopt;
  std::string_view host;
  size_t brackets_allowed_from = 0;  // no '[' may follow this index
  size_t closing_allowed_from = 0;   // no ']' may follow this index
  // A colon was found above, so the text is not empty and front() is valid.
  if (hostport.front() == '[') {
    size_t end = hostport.find(']');
    // The first ']' must stand right before the last colon. For "[::1]:80" they are at 4 and 5,
    // and the host is the three bytes from index 1, "::1"; "[::1]" without a port fails here.
    if (end == std::string_view::npos || end + 1 != last_colon) return std::nullopt;
    host = hostport.substr(1, end - 1);
    brackets_allowed_from = 1;
    closing_allowed_from = end + 1;
  } else {
    host = hostport.substr(0, last_colon);
    // A bare IPv6 address such as "::1" ends here, since its last colon would otherwise be taken
    // for the one before a port.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (hostport.find('[', brackets_allowed_from) != std::string_view::npos) return std::nullopt;
  if (hostport.find(']', closing_allowed_from) != std::string_view::npos) return std::nullopt;
  return host;
}

// Cookie-value bytes as browsers send them; anything else spoils the cookie.
bool ValidCookieValue(std::string_view value) {
  for (unsigned char c : value) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == ';' || c == '\\') return false;
  }
  return true;
}

// The value of cookie `name` in one Cookie header, when it is there and well formed.
std::optional<std::string> CookieInHeader(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t semicolon = header.find(';');
    std::string_view part = TrimBlanks(header.substr(0, semicolon));
    // The header moves on before the part is examined, so the continue below cannot meet the same
    // part again.
    header =
        semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
    // The first '=' ends the name, so "a=b=c" gives cookie a the value "b=c". Names are compared
    // with case.
    size_t equals = part.find('=');
    if (equals == std::string_view::npos || part.substr(0, equals) != name) continue;
    std::string_view value = part.substr(equals + 1);
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // A malformed value does not end the search: a later cookie of the same name may still be
    // returned.
    if (ValidCookieValue(value)) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Authority> ParseAuthority(std::string_view text) {
  Authority authority;
  std::string_view rest;
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == text.npos) return std::nullopt;
    authority.host = AsciiLower(text.substr(1, close - 1));
    authority.ipv6 = true;
    rest = text.substr(close + 1);
  } else {
    // Without brackets the first colon ends the host. "::1" thus leaves an empty host and the rest
    // "::1", which fails as a port, so an IPv6 address needs its brackets.
    size_t colon = text.find(':');
    authority.host = AsciiLower(text.substr(0, colon));
    rest = colon == text.npos ? std::string_view() : text.substr(colon);
  }
  if (!rest.empty()) {
    // A colon must be followed by one to five digits: "host:" is refused rather than read as
    // having no port.
    if (!rest.starts_with(':') || !IsPort(rest.substr(1))) return std::nullopt;
    authority.port = std::string(rest.substr(1));
  }
  if (authority.host.empty()) return std::nullopt;
  return authority;
}

std::string RemoteHost(std::string_view remote_addr) {
  return std::string(SplitHostPort(remote_addr).value_or(remote_addr));
}

bool IsLoopback(std::string_view address) {
  // inet_pton reads up to a terminating zero, which a view need not have, hence the copy.
  std::string text(address);
  std::array<uint8_t, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return bytes[0] == 127;
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return false;
  static constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0,    0,
                                                            0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0) {
    return bytes[12] == 127;
  }
  static constexpr std::array<uint8_t, 16> kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 1};
  return bytes == kLoopback6;
}

std::string NetworkKey(std::string_view address) {
  // A link-local address names its network only together with its zone: the
  // zone is set apart for the parser and kept in the key.
  const size_t percent = address.find('%');
  std::string text(address.substr(0, percent));
  std::array<uint8_t, 16> bytes{};
  // IPv4 addresses and text that does not parse are returned whole, with any zone still attached.
  if (text.find(':') == std::string::npos || inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) {
    return std::string(address);
  }
  char network[INET6_ADDRSTRLEN] = {};
  // Clearing the last 8 of 16 bytes leaves the /64, so "2001:db8:1:2::7" and "2001:db8:1:2:a::1"
  // both give "2001:db8:1:2::/64". Printing from the bytes also makes different spellings of one
  // address equal.
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  inet_ntop(AF_INET6, bytes.data(), network, sizeof(network));
  std::string key = std::string(network) + "/64";
  if (percent != std::string_view::npos) key += address.substr(percent);
  return key;
}

std::optional<std::string> CookieValue(const Request& request, std::string_view name) {
  for (const auto& [header, value] : request.headers) {
    if (!EqualIgnoringAsciiCase(header, "Cookie")) continue;
    if (auto found = CookieInHeader(value, name)) return found;
  }
  return std::nullopt;
}

}  // namespace pelmora::http
