// A device that is not this computer, for tests and benchmarks against the
// real program: a network namespace made here, joined to the host by a veth
// pair with 10.x test addresses. Nothing leaves the machine. Needs root.
//
//   TestNetwork network("api", 2);          // two device addresses
//   ASSERT_TRUE(network.failure().empty()) << network.failure();
//   auto [status, body] = network.Request(port, "GET", "/api/station");
//   network.RunInside([&] { HttpConnection c(network.host_address(), port,
//                                            std::chrono::seconds(5),
//                                            network.device_address(1)); ... });
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelmora::testing {

// Runs a shell command; its standard output, and whether it exited 0.
std::pair<std::string, bool> Shell(const std::string& command);

// A namespace with one veth link to the host and `devices` addresses on its
// side (IPv4, and with `ipv6` also as many IPv6 addresses of one /64);
// removed with its link on destruction, whatever the test's outcome.
class TestNetwork {
 public:
  explicit TestNetwork(const std::string& tag, int devices = 1, bool ipv6 = false);
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  // Empty when the network is ready.
  const std::string& failure() const { return failure_; }
  // This machine's address on the link, where the program is reached.
  const std::string& host_address() const { return host_address_; }
  // The addresses the program sees for clients inside the namespace.
  const std::string& device_address(int index = 0) const { return device_addresses_.at(index); }
  // The same on IPv6, when asked for: unique local addresses of one /64.
  const std::string& host_address6() const { return host_address6_; }
  const std::string& device_address6(int index = 0) const { return device_addresses6_.at(index); }

  // A request made with curl from the namespace's first address, as JSON
  // when it has a body, with `cookie` as its Cookie header when one is given:
  // the status and the body without its final line feed. `body` and
  // `cookie` must hold no single quote.
  std::pair<int, std::string> Request(int port, const std::string& method, const std::string& path,
                                      const std::string& body = "", const std::string& cookie = "");

  // `count` POSTs of `body` (JSON) to `path` from the namespace, by one curl
  // on one connection: the status of each, in order.
  std::vector<int> RepeatPost(int port, const std::string& path, const std::string& body,
                              int count);

  // Runs `work` on a thread inside the namespace and waits for it. Sockets
  // made there stay in the namespace when used from other threads.
  void RunInside(const std::function<void()>& work) const;

 private:
  void RemoveLinks() const;

  std::string name_, host_link_, host_address_, host_address6_, failure_;
  std::vector<std::string> device_addresses_, device_addresses6_;
};

}  // namespace pelmora::testing
