// A device that is not this computer, for tests against the real program: a
// network namespace made by the test, joined to the host by a veth pair with
// 10.x test addresses. Nothing leaves the machine. Needs root.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pelmora::testing {

// Runs a shell command; its standard output, and whether it exited 0.
inline std::pair<std::string, bool> Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {output, false};
  std::array<char, 4096> buffer;
  size_t read;
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    output.append(buffer.data(), read);
  }
  int status = pclose(pipe);
  return {output, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// A namespace with one veth link to the host; removed with its link on
// destruction, whatever the test's outcome.
class TestNetwork {
 public:
  TestNetwork() {
    const int id = getpid();
    name_ = "pelmora-api-" + std::to_string(id);
    host_link_ = "pah" + std::to_string(id % 100000);
    const std::string peer = "pan" + std::to_string(id % 100000);
    const std::string subnet =
        "10." + std::to_string(200 + id % 50) + "." + std::to_string((id / 50) % 250) + ".";
    host_address_ = subnet + "1";
    device_address_ = subnet + "2";
    const std::string steps[] = {
        "ip netns add " + name_,
        "ip link add " + host_link_ + " type veth peer name " + peer,
        "ip link set " + peer + " netns " + name_,
        "ip addr add " + host_address_ + "/24 dev " + host_link_,
        "ip link set " + host_link_ + " up",
        "ip netns exec " + name_ + " ip addr add " + device_address_ + "/24 dev " + peer,
        "ip netns exec " + name_ + " ip link set " + peer + " up",
        "ip netns exec " + name_ + " ip link set lo up",
    };
    for (const std::string& step : steps) {
      auto [output, ok] = Shell(step + " 2>&1");
      if (!ok) {
        failure_ = step + ": " + output;
        return;
      }
    }
  }
  ~TestNetwork() {
    Shell("ip netns del " + name_ + " 2>/dev/null");
    Shell("ip link del " + host_link_ + " 2>/dev/null");
  }
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  const std::string& failure() const { return failure_; }
  const std::string& device_address() const { return device_address_; }

  // A request made by the device inside the namespace: status and body.
  // `body` must hold no single quote.
  std::pair<int, std::string> Request(int port, const std::string& method, const std::string& path,
                                      const std::string& body = "",
                                      const std::string& cookie = "") {
    std::string command = "ip netns exec " + name_ +
                          " curl -s --max-time 10 -H 'Content-Type: application/json'"
                          " -w '\\n%{http_code}' -X " +
                          method;
    if (!cookie.empty()) command += " -H 'Cookie: " + cookie + "'";
    if (!body.empty()) command += " --data-binary '" + body + "'";
    command += " http://" + host_address_ + ":" + std::to_string(port) + path;
    auto [output, ok] = Shell(command);
    size_t last = output.rfind('\n');
    if (last == std::string::npos) return {0, output};
    std::string reply = output.substr(0, last);
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();  // the reply's own line feed
    return {std::atoi(output.c_str() + last + 1), reply};
  }

  // Sends the same POST `count` times over one connection from the device
  // and gives each reply's status, in order. `body` must hold no single quote.
  std::vector<int> RepeatPost(int port, const std::string& path, const std::string& body,
                              int count) {
    std::string command = "ip netns exec " + name_ +
                          " curl -s --max-time 300 -H 'Content-Type: application/json'"
                          " -w '\\n@@%{http_code}@@\\n' --data-binary '" +
                          body + "' 'http://" + host_address_ + ":" + std::to_string(port) + path +
                          "?[1-" + std::to_string(count) + "]'";
    std::string output = Shell(command).first;
    std::vector<int> statuses;
    for (size_t at = output.find("@@"); at != std::string::npos; at = output.find("@@", at + 2)) {
      statuses.push_back(std::atoi(output.c_str() + at + 2));
      at = output.find("@@", at + 2);  // the closing marker
      if (at == std::string::npos) break;
    }
    return statuses;
  }

 private:
  std::string name_, host_link_, host_address_, device_address_, failure_;
};

}  // namespace pelmora::testing
