// The other side of a connection, and the addresses it names: the one owner
// of parsing a Host header's host and port, of the host part of a remote
// address, of what counts as loopback, of grouping one device's IPv6
// addresses, and of reading a cookie. Every layer asks here instead of
// splitting the text itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/http.h"

namespace pelmora::http {

// The parts of a Host header (or an Origin's authority).
struct Authority {
  std::string host;  // lower case; an IPv6 address without its brackets
  bool ipv6 = false;
  std::string port;  // "" when none was given
};

// "host", "host:port", "[v6]" or "[v6]:port"; nothing for anything else.
std::optional<Authority> ParseAuthority(std::string_view text);

// The host part of a remote address ("host:port" or "[host]:port", as
// Request::remote_addr holds it), or the whole text when it cannot be split
// that way.
std::string RemoteHost(std::string_view remote_addr);

// Whether `address` is an IP address of this computer's loopback: 127.0.0.0/8
// (also IPv4-mapped) or ::1. Text that is no address, or that carries a zone,
// is not.
bool IsLoopback(std::string_view address);

// The network under which one device may take any number of addresses: its
// /64 for IPv6 (a laptop rotating its addresses stays in it), the address
// itself for IPv4. A zone ("fe80::7%wlan0") stays with the network it scopes
// ("fe80::/64%wlan0"). Every device of a school may share one /64, so limits
// keyed by it are wider than those of one address.
std::string NetworkKey(std::string_view address);

// The value of the first well-formed cookie named `name` across the
// request's Cookie headers.
std::optional<std::string> CookieValue(const Request& request, std::string_view name);

}  // namespace pelmora::http
