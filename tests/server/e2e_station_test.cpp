// The voting-station rules against the real program, from a device that is
// not this computer: a network namespace made by the test, joined to the
// host by a veth pair with 10.x test addresses. Nothing leaves the machine.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "election/election.h"
#include "server/binary_harness.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

// Runs a shell command; its standard output, and whether it exited 0.
std::pair<std::string, bool> Shell(const std::string& command) {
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
  std::pair<int, std::string> Request(int port, const std::string& method, const std::string& path,
                                      const std::string& body = "") {
    std::string command =
        "ip netns exec " + name_ + " curl -s --max-time 10 -w '\\n%{http_code}' -X " + method;
    if (!body.empty()) command += " --data-binary '" + body + "'";
    command += " http://" + host_address_ + ":" + std::to_string(port) + path;
    auto [output, ok] = Shell(command);
    size_t last = output.rfind('\n');
    if (last == std::string::npos) return {0, output};
    std::string reply = output.substr(0, last);
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();  // the reply's own line feed
    return {std::atoi(output.c_str() + last + 1), reply};
  }

 private:
  std::string name_, host_link_, host_address_, device_address_, failure_;
};

TEST(StationOverNetworkTest, AnUnknownDeviceWaitsIsRefusedThenEnabledAndVotes) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  TestNetwork network;
  ASSERT_TRUE(network.failure().empty()) << network.failure();
  auto app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();
  const int port = app->port();
  const std::string device = network.device_address();

  // Set up from this computer: the administrator, an election, a roll, open.
  ASSERT_EQ(app->Post("/api/account", R"({"user":"profe","password":"clave-1"})").status, 200);
  const std::string admin =
      SessionCookie(app->Post("/api/login", R"({"user":"profe","password":"clave-1"})"));
  ASSERT_EQ(app->Post("/api/election",
                      R"({"title":"E","positions":[{"id":"per","name":"Personero",)"
                      R"("candidates":[{"id":"c1","name":"Ana"}]}]})",
                      admin)
                .status,
            200);
  ASSERT_EQ(
      app->Post("/api/roll", R"({"students":[{"grade":"6","course":"A","name":"Eva"}]})", admin)
          .status,
      200);
  ASSERT_EQ(app->Post("/api/open", R"({"open":true})", admin).status, 200);

  // The device is not a station: it is told its address and waits.
  auto [status, body] = network.Request(port, "GET", "/api/station");
  ASSERT_EQ(status, 200) << body;
  EXPECT_EQ(body, "{\"enabled\":false,\"ip\":\"" + device + "\"}");
  json listing = json::parse(app->Get("/api/stations", admin).body);
  EXPECT_EQ(listing["pending"], json({device}));

  // The first administrator cannot be created from there either.
  auto [account_status, account_body] =
      network.Request(port, "POST", "/api/account", R"({"user":"x","password":"y"})");
  EXPECT_EQ(account_status, 403) << account_body;

  const std::string vote =
      R"({"studentId":")" + election::StudentID("6", "A", "Eva") + R"(","choices":{"per":"c1"}})";
  const std::string refusal =
      "{\"error\":\"este dispositivo no está habilitado como puesto de votación\"}";
  EXPECT_EQ(network.Request(port, "GET", "/api/ballot"), std::make_pair(403, refusal));
  EXPECT_EQ(network.Request(port, "POST", "/api/vote", vote), std::make_pair(403, refusal));
  EXPECT_EQ(network.Request(port, "GET", "/api/roll"), std::make_pair(403, refusal));

  // An operator enables it.
  HttpReply enabled =
      app->Post("/api/stations", R"({"ip":" )" + device + R"( ","label":"Aula 1"})", admin);
  EXPECT_EQ(enabled.status, 200);
  listing = json::parse(app->Get("/api/stations", admin).body);
  EXPECT_EQ(listing["pending"], json::array());
  EXPECT_EQ(listing["stations"][0]["ip"], device);

  EXPECT_EQ(network.Request(port, "GET", "/api/station").second,
            "{\"enabled\":true,\"ip\":\"" + device + "\"}");
  auto [ballot_status, ballot] = network.Request(port, "GET", "/api/ballot");
  EXPECT_EQ(ballot_status, 200);
  EXPECT_EQ(json::parse(ballot)["open"], true);
  EXPECT_EQ(network.Request(port, "POST", "/api/vote", vote),
            std::make_pair(200, std::string("{\"status\":\"ok\"}")));
  EXPECT_EQ(network.Request(port, "POST", "/api/vote", vote).first, 409);
}

}  // namespace
}  // namespace pelmora::testing
