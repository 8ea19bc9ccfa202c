// Network interfaces and trial listeners, on the BSD socket API of Linux.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/ip_bytes.h"
#include "platform/platform.h"

namespace pelmora::platform {
namespace {

struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

NetInterface& InterfaceNamed(std::vector<NetInterface>& interfaces, const ifaddrs& entry) {
  for (auto& known : interfaces) {
    if (known.name == entry.ifa_name) return known;
  }
  NetInterface& added = interfaces.emplace_back();
  added.name = entry.ifa_name;
  added.up = (entry.ifa_flags & IFF_UP) != 0;
  added.loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0;
  return added;
}

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The server's own listener sets SO_REUSEADDR, so a port held only by
// connections in TIME_WAIT counts as free here too.
bool AllowAddressReuse(const Socket& socket) {
  int on = 1;
  return setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool BindAndListen(const Socket& socket, const sockaddr* address, socklen_t size) {
  return bind(socket.fd(), address, size) == 0 && listen(socket.fd(), 1) == 0;
}

bool CanListenV4(int port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid() || !AllowAddressReuse(socket)) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return BindAndListen(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// Errors that mean this machine has no usable IPv6, as opposed to a port in use.
bool MeansNoIpv6(int error) {
  return error == EAFNOSUPPORT || error == EPROTONOSUPPORT || error == EADDRNOTAVAIL;
}

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT: an "unreachable" entry

bool IsUsable(unsigned flags) { return (flags & kRouteUp) != 0 && (flags & kRouteReject) == 0; }

// The devices that the kernel's main routing tables send the default route
// through: /proc/net/route (IPv4: destination and mask 00000000) and
// /proc/net/ipv6_route (IPv6: ::/0). A missing table adds nothing.
std::set<std::string> DefaultRouteDevices() {
  std::set<std::string> devices;
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // the column titles
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string device, destination, gateway, mask;
    unsigned flags = 0, references = 0, use = 0, metric = 0;
    fields >> device >> destination >> gateway >> std::hex >> flags >> std::dec >> references >>
        use >> metric >> mask;
    if (fields && destination == "00000000" && mask == "00000000" && IsUsable(flags)) {
      devices.insert(device);
    }
  }
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, source_prefix, next_hop, metric, references, use,
        device;
    unsigned flags = 0;
    fields >> destination >> prefix >> source >> source_prefix >> next_hop >> metric >>
        references >> use >> std::hex >> flags >> device;
    if (fields && destination == std::string(32, '0') && prefix == "00" && IsUsable(flags)) {
      devices.insert(device);
    }
  }
  return devices;
}

// getifaddrs names an IPv4 address that has a label by that label
// ("eth0:1"); the routing tables name the device ("eth0").
std::string DeviceOf(const std::string& interface_name) {
  return interface_name.substr(0, interface_name.find(':'));
}

}  // namespace

std::optional<std::vector<NetInterface>> ListInterfaces() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return std::nullopt;
  std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);
  std::vector<NetInterface> interfaces;
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    NetInterface& owner = InterfaceNamed(interfaces, *entry);
    if (auto ip = IpOf(entry->ifa_addr)) owner.addresses.push_back(*ip);
  }
  const std::set<std::string> routed = DefaultRouteDevices();
  for (NetInterface& interface : interfaces) {
    interface.default_route = routed.contains(DeviceOf(interface.name));
  }
  return interfaces;
}

bool CanListen(int port) {
  if (port < 0 || port > 65535) return false;
  Socket socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return MeansNoIpv6(errno) && CanListenV4(port);
  int off = 0;
  if (setsockopt(socket.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0 ||
      !AllowAddressReuse(socket)) {
    return CanListenV4(port);
  }
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_any;
  address.sin6_port = htons(static_cast<uint16_t>(port));
  if (BindAndListen(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address)) {
    return true;
  }
  return MeansNoIpv6(errno) && CanListenV4(port);
}

}  // namespace pelmora::platform
