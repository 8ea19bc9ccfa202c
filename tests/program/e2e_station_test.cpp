// The voting-station rules against the real program, from a device that is
// not this computer: a network namespace made by the test, joined to the
// host by a veth pair with 10.x test addresses. Nothing leaves the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "device_fixture.h"
#include "election/election.h"
#include "harness/binary_harness.h"
#include "harness/test_network.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

class StationOverNetworkTest : public DeviceAndProgramTest {};

TEST_F(StationOverNetworkTest, AnUnknownDeviceWaitsIsRefusedThenEnabledAndVotes) {
  TestNetwork& network = network_;
  RunningBinary* app = app_.get();
  const std::string& admin = admin_;
  const int port = app->port();
  const std::string device = network.device_address();

  // Set up from this computer: an election, a roll, open.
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

// With the jury's check-in, a device votes only for the student the jury
// checked in at that very device, and the ballot uses the check-in up.
TEST_F(StationOverNetworkTest, WithTheJurysCheckInADeviceVotesOnlyForItsCheckedInStudent) {
  TestNetwork& network = network_;
  RunningBinary* app = app_.get();
  const std::string& admin = admin_;
  const int port = app->port();
  const std::string device = network.device_address();
  const std::pair<std::string, std::string> steps[] = {
      {"/api/election", R"({"title":"E","checkIn":true,"positions":[{"id":"per",)"
                        R"("name":"Personero","candidates":[{"id":"c1","name":"Ana"}]}]})"},
      {"/api/roll", R"({"students":[{"grade":"6","course":"A","name":"Eva"}]})"},
      {"/api/stations", R"({"ip":")" + device + R"(","label":"Aula 1"})"},
      {"/api/open", R"({"open":true})"},
  };
  for (const auto& [path, body] : steps) {
    HttpReply reply = app->Post(path, body, admin);
    ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
  }

  const std::string eva = election::StudentID("6", "A", "Eva");
  const std::string vote = R"({"studentId":")" + eva + R"(","choices":{"per":"c1"}})";
  const auto ask_the_jury = std::make_pair(
      409, std::string("{\"error\":\"Pide al jurado que te habilite en este puesto.\"}"));
  EXPECT_EQ(network.Request(port, "POST", "/api/vote", vote), ask_the_jury);

  HttpReply checked = app->Post(
      "/api/checkins", R"({"studentId":")" + eva + R"(","station":")" + device + "\"}", admin);
  ASSERT_EQ(checked.status, 200) << checked.body;
  json station = json::parse(network.Request(port, "GET", "/api/station").second);
  EXPECT_EQ(station["checkIn"]["name"], "Eva");
  EXPECT_EQ(network.Request(port, "POST", "/api/vote", vote),
            std::make_pair(200, std::string("{\"status\":\"ok\"}")));
  EXPECT_EQ(network.Request(port, "POST", "/api/vote", vote), ask_the_jury);
  json table = json::parse(app->Get("/api/checkins", admin).body);
  EXPECT_EQ(table["stations"][0]["studentId"], nullptr);
}

// The teacher's computer with the jury's check-in: a booth at
// http://localhost:PORT/votar may reach the program over ::1 or 127.0.0.1,
// and either way it is the one station "Este computador" that the juror
// picks and that greets the student checked in there.
TEST(ThisComputerAsStationTest, EitherLoopbackAddressIsTheStationTheJurorChecksIn) {
  std::unique_ptr<RunningBinary> app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();
  const std::string admin = FirstAdministrator(*app);
  ASSERT_NE(admin, "");
  ASSERT_EQ(OpenSmallestElection(*app, admin, /*check_in=*/true), "");
  HttpConnection v6("::1", app->port(), std::chrono::seconds(10));
  HttpConnection v4("127.0.0.1", app->port(), std::chrono::seconds(10));
  ASSERT_TRUE(v6.connected() && v4.connected());
  auto station = [](HttpConnection& booth) {
    HttpReply reply = booth.Send({.method = "GET", .target = "/api/station"});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.status == 200 ? json::parse(reply.body) : json();
  };
  json seen = station(v6);
  EXPECT_EQ(seen["ip"], "::1");
  EXPECT_EQ(seen["thisComputer"], true);
  EXPECT_EQ(seen["checkIn"], nullptr);

  json table = json::parse(app->Get("/api/checkins", admin).body);
  ASSERT_EQ(table["stations"].size(), 1u) << table;
  EXPECT_EQ(table["stations"][0]["label"], "Este computador");
  const std::string here = table["stations"][0]["ip"];
  const std::string eva = election::StudentID("6", "A", "Eva");
  HttpReply checked = app->Post(
      "/api/checkins", R"({"studentId":")" + eva + R"(","station":")" + here + "\"}", admin);
  ASSERT_EQ(checked.status, 200) << checked.body;
  EXPECT_EQ(station(v6)["checkIn"]["name"], "Eva");
  EXPECT_EQ(station(v4)["checkIn"]["name"], "Eva");

  HttpReply vote = v6.Send({.method = "POST",
                            .target = "/api/vote",
                            .body = R"({"studentId":")" + eva + R"(","choices":{"per":"c1"}})"});
  EXPECT_EQ(vote.status, 200) << vote.body;
  EXPECT_EQ(station(v4)["checkIn"], nullptr);
}

}  // namespace
}  // namespace pelmora::testing
