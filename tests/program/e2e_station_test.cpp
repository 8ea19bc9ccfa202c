// The voting-station rules against the real program, from a device that is
// not this computer: a network namespace made by the test, joined to the
// host by a veth pair with 10.x test addresses. Nothing leaves the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "election/election.h"
#include "harness/binary_harness.h"
#include "harness/test_network.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

TEST(StationOverNetworkTest, AnUnknownDeviceWaitsIsRefusedThenEnabledAndVotes) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  TestNetwork network("api");
  ASSERT_TRUE(network.failure().empty()) << network.failure();
  auto app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();
  const int port = app->port();
  const std::string device = network.device_address();

  // Set up from this computer: the administrator, an election, a roll, open.
  ASSERT_EQ(app->Post("/api/account", R"({"user":"profe","password":"clave-1"})").status, 200);
  const std::string admin =
      SessionCookie(app->Post("/api/login", R"({"user":"profe","password":"clave-1"})"));
  ASSERT_EQ(OpenSmallestElection(*app, admin), "");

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
