// Network interfaces through the IP helper API, and trial listeners on
// Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h before the IP helper headers, which need its types.
#include <iphlpapi.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ip_bytes.h"
#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace pelmora::platform {
namespace {

// Winsock must be started before the first socket, and this may run before
// the server's own sockets exist. Never cleaned up: it lives as long as the
// process.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

NetInterface FromAdapter(const IP_ADAPTER_ADDRESSES& adapter) {
  NetInterface found;
  found.name = windows::Utf8(adapter.FriendlyName != nullptr ? adapter.FriendlyName : L"");
  found.up = adapter.OperStatus == IfOperStatusUp;
  found.loopback = adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK;
  for (auto* unicast = adapter.FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
    if (auto ip = IpOf(unicast->Address.lpSockaddr)) found.addresses.push_back(*ip);
  }
  // Windows lists only default gateways here.
  found.default_route = adapter.FirstGatewayAddress != nullptr;
  return found;
}

class Socket {
 public:
  explicit Socket(SOCKET handle) : handle_(handle) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (valid()) closesocket(handle_);
  }
  SOCKET get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_SOCKET; }

 private:
  SOCKET handle_;
};

// No SO_REUSEADDR here: on Windows it would let the trial bind a port that
// another program is listening on, and report it free.
bool BindAndListen(const Socket& socket, const sockaddr* address, int size) {
  return bind(socket.get(), address, size) == 0 && listen(socket.get(), 1) == 0;
}

bool CanListenV4(int port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!socket.valid()) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<u_short>(port));
  return BindAndListen(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

bool MeansNoIpv6(int error) {
  return error == WSAEAFNOSUPPORT || error == WSAEPROTONOSUPPORT || error == WSAEADDRNOTAVAIL;
}

}  // namespace

std::optional<std::vector<NetInterface>> ListInterfaces() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                           GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_GATEWAYS;
  // The list can grow between the call that sizes it and the one that fills
  // it: try a few times.
  ULONG size = 16 * 1024;
  std::unique_ptr<unsigned char[]> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique<unsigned char[]>(size);
    result = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  std::vector<NetInterface> interfaces;
  if (result == ERROR_NO_DATA) return interfaces;
  if (result != NO_ERROR) return std::nullopt;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get());
       adapter != nullptr; adapter = adapter->Next) {
    interfaces.push_back(FromAdapter(*adapter));
  }
  return interfaces;
}

bool CanListen(int port) {
  if (port < 0 || port > 65535 || !StartWinsock()) return false;
  Socket socket(::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP));
  if (!socket.valid()) return MeansNoIpv6(WSAGetLastError()) && CanListenV4(port);
  DWORD off = 0;
  if (setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off),
                 sizeof off) != 0) {
    return CanListenV4(port);
  }
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_any;
  address.sin6_port = htons(static_cast<u_short>(port));
  if (BindAndListen(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address)) {
    return true;
  }
  return MeansNoIpv6(WSAGetLastError()) && CanListenV4(port);
}

}  // namespace pelmora::platform
