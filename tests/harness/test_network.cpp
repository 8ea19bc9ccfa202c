/*
 * Builds a second network stack on this machine by running ip commands through the shell, then
 * sends traffic from it with curl or with a caller's own function. The constructor does not throw
 * when a step fails: it records the step in failure_ and returns, so the destructor still removes
 * whatever was made. The namespace name and host address chosen there are what the request methods
 * later put into their commands.
 */
#include "harness/test_network.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace pelmora::testing {

std::pair<std::string, bool> Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {output, false};
  std::array<char, 4096> buffer;
  size_t read;
  // Reads to end of file before pclose, so a command with much output is neither blocked on a full
  // pipe nor cut short.
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    output.append(buffer.data(), read);
  }
  int status = pclose(pipe);
  // A shell ended by a signal has no exit status and counts as a failure.
  return {output, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

TestNetwork::TestNetwork(const std::string& tag, int devices, bool ipv6) {
  // Names and subnets vary per process and per network, so that runs and
  // networks side by side do not meet.
  static std::atomic<int> made = 0;
  // The last term is made++ % 8, so a process has eight ids and its ninth network reuses the
  // first. Process 1234 starts at 9872, which gives the subnet 10.222.197.x: 200 + 9872 % 50, then
  // 9872 / 50.
  const int id = getpid() * 8 + made++ % 8;
  name_ = "pelmora-" + tag + "-" + std::to_string(id);
  // The remainder keeps the name to nine characters at most, as Linux allows only 15 for an
  // interface.
  host_link_ = "pah" + std::to_string(id % 1000000);
  const std::string peer = "pan" + std::to_string(id % 1000000);
  const std::string subnet =
      "10." + std::to_string(200 + id % 50) + "." + std::to_string((id / 50) % 250) + ".";
  host_address_ = subnet + "1";
  RemoveLinks();  // a run that was killed may have left a network of the same name
  // Order matters: the peer must exist before it can move, and it gets its addresses only after
  // the move, because changing namespace drops those it had.
  std::vector<std::string> steps = {
      "ip netns add " + name_,
      "ip link add " + host_link_ + " type veth peer name " + peer,
      "ip link set " + peer + " netns " + name_,
      "ip addr add " + host_address_ + "/24 dev " + host_link_,
      "ip link set " + host_link_ + " up",
  };
  for (int device = 0; device < devices; ++device) {
    // Devices start at .2 because the host holds .1.
    device_addresses_.push_back(subnet + std::to_string(2 + device));
    steps.push_back("ip netns exec " + name_ + " ip addr add " + device_addresses_.back() +
                    "/24 dev " + peer);
  }
  if (ipv6) {
    // A unique local /64 per network, away from fd00::/64 that the machine's
    // own network may use; "nodad" makes the addresses usable at once instead
    // of after duplicate detection.
    std::array<char, 8> group;
    // The remainder is at most ffff, so four digits and the terminator fit the buffer.
    std::snprintf(group.data(), group.size(), "%x", id % 0x10000);
    const std::string prefix = "fd70:656c:6d6f:" + std::string(group.data()) + "::";
    host_address6_ = prefix + "1";
    steps.push_back("ip addr add " + host_address6_ + "/64 dev " + host_link_ + " nodad");
    for (int device = 0; device < devices; ++device) {
      device_addresses6_.push_back(prefix + std::to_string(100 + device));
      steps.push_back("ip netns exec " + name_ + " ip addr add " + device_addresses6_.back() +
                      "/64 dev " + peer + " nodad");
    }
  }
  steps.push_back("ip netns exec " + name_ + " ip link set " + peer + " up");
  steps.push_back("ip netns exec " + name_ + " ip link set lo up");
  for (const std::string& step : steps) {
    // Error output is merged in so that failure_ carries the message ip printed.
    auto [output, ok] = Shell(step + " 2>&1");
    if (!ok) {
      failure_ = step + ": " + output;
      return;
    }
  }
  // A subnet that this machine already routes elsewhere would send the
  // replies away from the link, and the test would only see timeouts.
  std::vector<std::string> devices_of_both = device_addresses_;
  devices_of_both.insert(devices_of_both.end(), device_addresses6_.begin(),
                         device_addresses6_.end());
  for (const std::string& device : devices_of_both) {
    const std::string route = Shell("ip route get " + device + " 2>&1").first;
    // The space after the link name keeps pah12 from matching a route through pah123.
    if (route.find(" dev " + host_link_ + " ") == std::string::npos) {
      failure_ = "this machine routes " + device + " elsewhere: " + route;
      return;
    }
  }
}

TestNetwork::~TestNetwork() { RemoveLinks(); }

// Deleting the namespace also destroys the veth end inside it, and with that the host's end. The
// second command covers a setup that stopped before the peer was moved. Errors are ignored, since
// usually there is nothing to remove.
void TestNetwork::RemoveLinks() const {
  Shell("ip netns del " + name_ + " 2>/dev/null");
  Shell("ip link del " + host_link_ + " 2>/dev/null");
}

std::pair<int, std::string> TestNetwork::Request(int port, const std::string& method,
                                                 const std::string& path, const std::string& body,
                                                 const std::string& cookie) {
  std::string command =
      "ip netns exec " + name_ + " curl -s --max-time 10 -w '\\n%{http_code}' -X " + method;
  if (!cookie.empty()) command += " -H 'Cookie: " + cookie + "'";
  if (!body.empty()) {
    command += " -H 'Content-Type: application/json' --data-binary '" + body + "'";
  }
  command += " http://" + host_address_ + ":" + std::to_string(port) + path;
  auto [output, ok] = Shell(command);
  // curl writes a line feed and the status after the body, so the last line feed is the separator.
  // A reply of "{}\n" arrives as "{}\n\n200": the cut leaves "{}\n", and one more line feed is
  // dropped below. Without an HTTP reply curl prints 000, which becomes status 0.
  size_t last = output.rfind('\n');
  if (last == std::string::npos) return {0, output};
  std::string reply = output.substr(0, last);
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();  // the reply's own line feed
  return {std::atoi(output.c_str() + last + 1), reply};
}

std::vector<int> TestNetwork::RepeatPost(int port, const std::string& path, const std::string& body,
                                         int count) {
  // curl expands the [1-N] range itself into N URLs, and the single quotes keep the shell from
  // touching the brackets.
  std::string command = "ip netns exec " + name_ +
                        " curl -s --max-time 300 -H 'Content-Type: application/json'"
                        " -w '\\n@@%{http_code}@@\\n' --data-binary '" +
                        body + "' 'http://" + host_address_ + ":" + std::to_string(port) + path +
                        "?[1-" + std::to_string(count) + "]'";
  std::string output = Shell(command).first;
  std::vector<int> statuses;
  // Each status stands between two @@ markers. The body of the loop steps to the closing one and
  // the loop's increment looks beyond it, so a closing marker is never read as a status. Reply
  // bodies must not contain @@ themselves.
  for (size_t at = output.find("@@"); at != std::string::npos; at = output.find("@@", at + 2)) {
    statuses.push_back(std::atoi(output.c_str() + at + 2));
    at = output.find("@@", at + 2);  // the closing marker
    if (at == std::string::npos) break;
  }
  return statuses;
}

void TestNetwork::RunInside(const std::function<void()>& work) const {
  // setns changes the network namespace of the calling thread alone, so a short-lived thread joins
  // it and the caller's own namespace stays as it was. The join also keeps the reference to `work`
  // valid.
  std::thread([this, &work] {
    const std::string path = "/var/run/netns/" + name_;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const bool joined = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    // When the namespace cannot be opened or joined, `work` is not run and nothing reports it; a
    // caller that must know sets a flag inside `work`.
    if (joined) work();
  }).join();
}

}  // namespace pelmora::testing
