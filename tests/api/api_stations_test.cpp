// Voting station endpoints: the waiting list, registration, ballot and vote.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "api/api_fixture.h"
#include "election/json.h"
#include "http/json_writer.h"
#include "startup/startup.h"

namespace pelmora::api::testing {
namespace {

using StationsTest = ApiTest;
using std::chrono::seconds;

// Exercises the station routes with the sender's address and session as the variables: who is a
// station at once, who waits, what a station is served and which votes count. Asking for the
// station's state is itself what puts an unknown device on the waiting list, so the order of calls
// matters. Tests move the fixture's clock by hand to age that list, and read the store directly to
// see what was really written. The voting tests need an election that is already open.
json Pending(const Reply& reply) { return reply.value["pending"]; }

TEST_F(StationsTest, TheLocalComputerIsAlwaysAStationAndNeverWaits) {
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kNobody, kLoopback).body,
            "{\"enabled\":true,\"ip\":\"127.0.0.1\"}\n");
  // The IPv6 loopback counts as this computer too, and the address is shown without brackets or
  // port.
  EXPECT_EQ(Call("POST", "/api/station", "", Who::kNobody, "[::1]:9").body,
            "{\"enabled\":true,\"ip\":\"::1\"}\n");
  // Asking has put neither address on a list: this computer is a station without being registered.
  EXPECT_EQ(Call("GET", "/api/stations", "", Who::kOperator).body,
            "{\"pending\":[],\"stations\":[]}\n");
}

TEST_F(StationsTest, AnUnknownDeviceWaitsUntilEnabledAndExpiresAfterTenMinutes) {
  // The answer is no, and the same request puts the device on the waiting list.
  EXPECT_EQ(Call("GET", "/api/station").body, "{\"enabled\":false,\"ip\":\"192.168.1.50\"}\n");
  Call("GET", "/api/station", "", Who::kNobody, "[fe80::7%wlan0]:3");
  Reply listing = Call("GET", "/api/stations", "", Who::kOperator);
  EXPECT_EQ(Pending(listing).size(), 2u);

  // The zoned device asks again later; the first one does not.
  now_ += seconds(300);
  // Asking again renews the device's time, so its ten minutes now run from second 300.
  Call("GET", "/api/station", "", Who::kNobody, "[fe80::7%wlan0]:3");
  now_ += seconds(299);
  // 300 + 299 = 599 seconds after the first device asked, one short of ten minutes, so both still
  // wait.
  EXPECT_EQ(Pending(Call("GET", "/api/stations", "", Who::kOperator)).size(), 2u);
  now_ += seconds(2);  // 601 s after the first device's request
  // The zoned device last asked 301 seconds ago and stays.
  EXPECT_EQ(Pending(Call("GET", "/api/stations", "", Who::kOperator)), json({"fe80::7%wlan0"}));

  // Enabling takes the address off the list, spaces and all.
  Reply enabled =
      Call("POST", "/api/stations", R"({"IP":"  fe80::7%wlan0 ","label":" Aula 2 "})", Who::kAdmin);
  EXPECT_EQ(enabled.body, "{\"status\":\"ok\"}\n");
  EXPECT_EQ(Call("GET", "/api/stations", "", Who::kOperator).body,
            R"({"pending":[],"stations":[{"ip":"fe80::7%wlan0","label":"Aula 2","enabled":true}]})"
            "\n");
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kNobody, "[fe80::7%wlan0]:3").value["enabled"],
            true);

  // A removed station asks again and waits again.
  EXPECT_EQ(Call("DELETE", "/api/stations", R"({"ip":" fe80::7%wlan0"})", Who::kOperator).status,
            200);
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kNobody, "[fe80::7%wlan0]:3").value["enabled"],
            false);
  EXPECT_EQ(Pending(Call("GET", "/api/stations", "", Who::kOperator)), json({"fe80::7%wlan0"}));
}

TEST_F(StationsTest, AnOperatorsDeviceIsEnabledWithoutWaitingAJurorsIsNot) {
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kOperator).value["enabled"], true);
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kAdmin).value["enabled"], true);
  EXPECT_EQ(Pending(Call("GET", "/api/stations", "", Who::kOperator)), json::array());
  // The same address that was enabled a moment ago for the operator: that answer came from the
  // session and left no station behind.
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kJuror).value["enabled"], false);
  EXPECT_EQ(Pending(Call("GET", "/api/stations", "", Who::kOperator)), json({kLanHost}));
}

TEST_F(StationsTest, TheWaitingListKeepsTheMostRecentDevicesOnly) {
  for (int i = 0; i < 250; ++i) {
    // Gives each device its own time, so which ones are the most recent is never a tie. All 250
    // take 2.5 seconds, far from the ten minutes after which they would expire.
    now_ += std::chrono::milliseconds(10);
    Call("GET", "/api/station", "", Who::kNobody,
         "10.5." + std::to_string(i / 100) + "." + std::to_string(i % 100) + ":4000");
  }
  json pending = Pending(Call("GET", "/api/stations", "", Who::kOperator));
  ASSERT_EQ(pending.size(), 200u);
  std::set<std::string> kept(pending.begin(), pending.end());
  EXPECT_FALSE(kept.contains("10.5.0.49"));
  EXPECT_TRUE(kept.contains("10.5.0.50"));
  EXPECT_TRUE(kept.contains("10.5.2.49"));
}

TEST_F(StationsTest, StationsEndpointAnswersItsStatuses) {
  // Bad types and blank addresses get the same message as a missing one, even when only the label
  // is wrong. Removing is lenient: an unknown, absent or malformed address still answers 200.
  ExpectStatuses("/api/stations",
                 {
                     {"POST", "", 400, "falta la IP"},
                     {"POST", "no es json", 400, "falta la IP"},
                     {"POST", R"({"ip":"   "})", 400, "falta la IP"},
                     {"POST", R"({"ip":""})", 400, "falta la IP"},
                     {"POST", R"({"ip":10})", 400, "falta la IP"},
                     {"POST", R"({"ip":"10.0.0.9","label":false})", 400, "falta la IP"},
                     {"DELETE", "", 200, ""},
                     {"DELETE", R"({"ip":"10.9.9.9"})", 200, ""},
                     {"DELETE", R"({"ip":[1]})", 200, ""},
                     {"PUT", R"({"ip":"10.0.0.9"})", 405, "método no permitido"},
                 },
                 Who::kOperator);
  // Covers the case with a good address and a bad label: it must not be stored in part.
  EXPECT_TRUE(store_->ListStations().empty());
}

TEST_F(StationsTest, TheBallotIsServedOpenOrClosed) {
  Reply none = Call("GET", "/api/ballot", "", Who::kNobody, kLoopback);
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.error(), "no hay una elección creada");

  SetUpElection();
  Reply closed = Call("GET", "/api/ballot", "", Who::kNobody, kLoopback);
  ASSERT_EQ(closed.status, 200);
  // Position 0 means the body begins with this text, which fixes the order of the fields as well
  // as their values.
  EXPECT_EQ(
      closed.body.find("{\"checkIn\":false,\"open\":false,\"positions\":[{\"id\":\"personero\""),
      0u);
  EXPECT_EQ(closed.value["title"], "Gobierno escolar 2026");
  // Byte for byte what the whole election gives for these parts.
  election::Election whole = *store_->Get();
  EXPECT_EQ(closed.value["positions"], json::parse(election::ListToJson(whole.Positions).dump()));
  Open();
  // POST is answered like GET, and the ballot now shows the election as open.
  EXPECT_EQ(Call("POST", "/api/ballot", "", Who::kOperator).value["open"], true);
}

TEST_F(StationsTest, TheKeptBallotFollowsEveryChangeOfPositionsAndOfTheActiveElection) {
  // Builds the ballot from the store on every call, so a kept copy that missed a change would
  // differ from it.
  auto expected = [&] {
    election::Election whole = *store_->Get();
    return http::DumpJSON(http::Assembled({{"checkIn", whole.CheckIn},
                                           {"open", whole.Open},
                                           {"positions", election::ListToJson(whole.Positions)},
                                           {"title", whole.Title}})) +
           "\n";
  };
  auto ballot = [&] { return Call("GET", "/api/ballot", "", Who::kNobody, kLoopback).body; };
  SetUpElection();
  EXPECT_EQ(ballot(), expected());
  EXPECT_EQ(ballot(), expected());  // served again from what was kept

  // Changes the positions and the check-in flag after a ballot has been kept; serving the old one
  // would show the earlier positions.
  ASSERT_TRUE(store_
                  ->SetBasics("Gobierno escolar 2026",
                              {Pos("contralor", "Contralor <&>", "all", {Cand("c1", "Eva")})},
                              /*check_in=*/true)
                  .ok());
  EXPECT_EQ(ballot(), expected());
  Open();
  EXPECT_EQ(ballot(), expected());

  ASSERT_TRUE(store_->SetOpen(false).ok());
  Result<int64_t> second = store_->CreateElection();
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(store_->SetBasics("Otra", {Pos("x", "Cargo X", "all", {Cand("x1", "Uno")})}).ok());
  // Creating an election makes it the active one, so the ballot must change although the first
  // election was not touched.
  EXPECT_EQ(ballot(), expected());
  std::optional<std::vector<store::Summary>> listed = store_->ListElections();
  ASSERT_TRUE(listed && listed->size() == 2);
  // The last in the list is the first election, as the position found below confirms.
  ASSERT_TRUE(store_->SelectElection(listed->back().ID).ok());
  EXPECT_EQ(ballot(), expected());
  // Shows that the first election is back and that its markup characters go out escaped; comparing
  // with expected() alone would not notice if both sides left them bare.
  EXPECT_NE(ballot().find("Contralor \\u003c\\u0026\\u003e"), std::string::npos);
}

TEST_F(VoteTest, AStudentVotesOnceAndTheRestIsRefused) {
  election::Student camila = Roll()[0];  // grade 6
  EXPECT_EQ(Vote(BallotBody(camila, R"({"personero":"p1","repre":"r6"})")).body,
            "{\"status\":\"ok\"}\n");
  // Another choice makes no difference: the refusal goes by the student, not by the ballot's
  // content.
  Reply twice = Vote(BallotBody(camila, R"({"personero":"p2"})"));
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.error(), "ese estudiante ya votó");

  Reply stranger = Vote(R"({"studentId":"0000000000000000","choices":{}})");
  EXPECT_EQ(stranger.status, 400);
  EXPECT_EQ(stranger.error(), "el estudiante no está en la lista");

  // A blank choice and an absent position are valid.
  EXPECT_EQ(Vote(BallotBody(Roll()[1], R"({"personero":""})")).status, 200);

  ASSERT_TRUE(store_->SetOpen(false).ok());
  // This student has not voted yet, so the 409 can only come from the closed election.
  Reply closed = Vote(BallotBody(Roll()[2], "{}"));
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(closed.error(), "la votación está cerrada");
  // The first student's vote and the blank one; none of the three refused attempts was counted.
  EXPECT_EQ(store_->Get()->TotalVotes(), 2);
}

TEST_F(VoteTest, ABallotTheElectionDoesNotOfferIsRefusedAndWritesNothing) {
  const election::Student elena = Roll()[2];  // grade 7
  const char* bad_choices[] = {
      R"({"alcalde":"p1"})",       // no such position
      R"({"personero":"r7"})",     // a candidate of another position
      R"({"personero":"nadie"})",  // no such candidate
      R"({"repre":"r6"})",         // a candidate of another grade
  };
  // Each ballot is well formed and differs from a valid one in a single choice, so the check
  // against the election's offer is what refuses it.
  for (const char* choices : bad_choices) {
    Reply reply = Vote(BallotBody(elena, choices));
    EXPECT_EQ(reply.status, 400) << choices;
    EXPECT_EQ(reply.error(), store::ErrInvalidBallot.text) << choices;
  }
  EXPECT_EQ(store_->Get()->TotalVotes(), 0);
  // Participation is checked apart from the votes: a student marked as having voted by a refused
  // ballot could not vote below.
  EXPECT_EQ(Call("GET", "/api/participation", "", Who::kJuror).value["voted"], 0);
  // The student may still vote properly.
  EXPECT_EQ(Vote(BallotBody(elena, R"({"personero":"p2","repre":"r7"})")).status, 200);
}

TEST_F(VoteTest, BadVoteBodiesAndMethodsAreRefused) {
  // The PUT carries a valid ballot, so only its method is wrong. The last body lacks the closing
  // brace of its choices, which leaves the whole text unreadable.
  ExpectStatuses(
      "/api/vote",
      {
          {"GET", "", 405, "método no permitido"},
          {"PUT", BallotBody(Roll()[0], "{}"), 405, "método no permitido"},
          {"POST", "", 400, "datos inválidos"},
          {"POST", R"({"studentId":5,"choices":{}})", 400, "datos inválidos"},
          {"POST", R"({"studentId":"x","choices":["p1"]})", 400, "datos inválidos"},
          {"POST", BallotBody(Roll()[0], R"({"personero":1})"), 400, "datos inválidos"},
          {"POST", BallotBody(Roll()[0], R"({"personero":"p1")"), 400, "datos inválidos"},
      },
      Who::kNobody, kLoopback);
  EXPECT_EQ(store_->Get()->Voters(), 0);
}

TEST_F(VoteTest, SimultaneousVotesForOneStudentCountOnce) {
  const std::string body = BallotBody(Roll()[3], R"({"personero":"p1","repre":"r7"})");
  // Sized before any thread starts, so the slots never move. Each thread writes its own one, and
  // they are read only after the joins, so no lock is needed.
  std::vector<int> statuses(20);
  std::vector<std::thread> threads;
  for (int& status : statuses) {
    threads.emplace_back([&, &status = status] { status = Vote(body).status; });
  }
  for (std::thread& thread : threads) thread.join();
  // Exactly one 200 and 19 conflicts account for all 20 requests: none was lost or failed in
  // another way.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 19);
  EXPECT_EQ(store_->Get()->TotalVotes(), 1);
}

TEST_F(StationsTest, TheVotingAddressUsesThePortTheProgramListensOn) {
  ApiOptions options;
  options.port = 8081;
  // A second Api over the same store and accounts, with its own port and router; the fixture's
  // router would answer with the fixture's options.
  Api api(store_, auth_, options);
  Router router{WebTree(std::span<const WebFile>())};
  api.RegisterRoutes(router);
  const std::string expected = "http://" + startup::LANIP() + ":8081/votar";
  // A matching host, one with another port, one without a port, a bare name and no Host header at
  // all: the address must not follow what the browser sent.
  for (const std::string host : {"localhost:8081", "localhost:9000", "[fe80::1]", "pelmora", ""}) {
    Request request;
    request.method = "GET";
    request.path = "/api/address";
    request.remote_addr = kLoopback;
    request.headers = {{"Cookie", "sesion=" + Token(Who::kJuror)}};
    if (!host.empty()) request.headers.push_back({"Host", host});
    Response response;
    router.Dispatch(request, response);
    EXPECT_EQ(json::parse(response.Body())["url"], expected) << host;
  }
}

}  // namespace
}  // namespace pelmora::api::testing
