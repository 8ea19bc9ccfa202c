// A socket address's IP as 16 bytes, the same on both sides of the
// platform layer: BSD sockets and Winsock lay out sockaddr_in and
// sockaddr_in6 alike. Included by the sides only, after their socket headers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace pelmora::platform {

// IPv4 in its mapped form (::ffff:a.b.c.d); nothing for an address that is
// not IP (a link-layer entry) or for none.
inline std::optional<std::array<uint8_t, 16>> IpOf(const sockaddr* address) {
  if (address == nullptr) return std::nullopt;
  std::array<uint8_t, 16> bytes{};
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    bytes[10] = 0xff;
    bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &v4->sin_addr, 4);
    return bytes;
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    std::memcpy(bytes.data(), &v6->sin6_addr, 16);
    return bytes;
  }
  return std::nullopt;
}

}  // namespace pelmora::platform
