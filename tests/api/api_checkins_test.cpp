// The jury's check-in: the jury's table, what a station sees of it, and the
// rule that a station casts only for the student checked in there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "api/api_fixture.h"

namespace pelmora::api::testing {
namespace {

constexpr const char* kAula1 = "10.231.0.2:40000";
constexpr const char* kAula2 = "10.231.0.3:40000";
constexpr const char* kAskTheJury = "Pide al jurado que te habilite en este puesto.";

class CheckInTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    SetUpElection(/*check_in=*/true);
    ASSERT_TRUE(store_->EnableStation("10.231.0.2", "Aula 1").ok());
    ASSERT_TRUE(store_->EnableStation("10.231.0.3", "").ok());
    Open();
  }

  static std::string CheckInBody(const election::Student& student, const std::string& station) {
    return R"({"studentId":")" + StudentOf(student) + R"(","station":")" + station + "\"}";
  }
  Reply CheckIn(const election::Student& student, const std::string& station) {
    return Call("POST", "/api/checkins", CheckInBody(student, station), Who::kJuror);
  }
  Reply Vote(const election::Student& student, const std::string& from) {
    return Call("POST", "/api/vote", BallotBody(student, R"({"personero":"p1"})"), Who::kNobody,
                from);
  }
  json StationView(const std::string& from) {
    return Call("GET", "/api/station", "", Who::kNobody, from).value;
  }
  int64_t Ballots() { return store_->Get()->TotalVotes(); }
};

TEST_F(CheckInTest, TheJuryChecksAStudentInAndOnlyThatStationSeesIt) {
  const election::Student camila = Roll()[0];
  Reply added = CheckIn(camila, "10.231.0.2");
  ASSERT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.value["name"], "Camila Ríos");
  EXPECT_EQ(added.value["label"], "Aula 1");

  Reply table = Call("GET", "/api/checkins", "", Who::kOperator);
  ASSERT_EQ(table.value["stations"].size(), 2u);
  json first = table.value["stations"][0];
  EXPECT_EQ(first["studentId"], StudentOf(camila));
  EXPECT_EQ(first["grade"], "6");
  EXPECT_EQ(first["course"], "A");
  EXPECT_TRUE(first["since"].is_string());
  EXPECT_EQ(table.value["stations"][1], json({{"ip", "10.231.0.3"},
                                              {"label", ""},
                                              {"studentId", nullptr},
                                              {"name", nullptr},
                                              {"grade", nullptr},
                                              {"course", nullptr},
                                              {"since", nullptr},
                                              {"returned", nullptr},
                                              {"lastSeen", nullptr}}));
  EXPECT_TRUE(table.value["now"].is_string());

  EXPECT_EQ(StationView(kAula1)["checkIn"], json({{"studentId", StudentOf(camila)},
                                                  {"name", "Camila Ríos"},
                                                  {"grade", "6"},
                                                  {"course", "A"}}));
  EXPECT_EQ(StationView(kAula2)["checkIn"], nullptr);
  // A device that is no station learns nothing of the table.
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kNobody, "10.231.0.9:1").body,
            "{\"enabled\":false,\"ip\":\"10.231.0.9\"}\n");
}

// Whatever loopback address the teacher's browser uses, its booth is the one
// station "Este computador": listed once a booth opened there, checked in by
// any of its addresses, greeting the student at each, and voting once.
TEST_F(CheckInTest, TheTeachersComputerIsOneStationWhateverLoopbackAddressItsBrowserUses) {
  const std::string here = "127.0.0.1";
  auto listed = [&]() -> json {
    json stations = Call("GET", "/api/checkins", "", Who::kJuror).value["stations"];
    for (const json& station : stations) {
      if (station["ip"] == here) return station;
    }
    return nullptr;
  };
  // The panel on this computer passes the station guard too: that is no booth.
  ASSERT_EQ(Call("GET", "/api/roll", "", Who::kJuror, kLoopback).status, 200);
  EXPECT_EQ(listed(), nullptr);
  // A station typed by hand as a loopback address is this computer as well.
  ASSERT_TRUE(store_->EnableStation("::1", "").ok());
  EXPECT_EQ(Call("GET", "/api/checkins", "", Who::kJuror).value["stations"].size(), 2u);

  json view = StationView("[::1]:5001");
  EXPECT_EQ(view["ip"], "::1");
  EXPECT_EQ(view["thisComputer"], true);
  EXPECT_EQ(StationView(kAula1)["thisComputer"], false);
  json entry = listed();
  ASSERT_TRUE(entry.is_object());
  EXPECT_EQ(entry["label"], "Este computador");
  EXPECT_TRUE(entry["lastSeen"].is_string());

  const election::Student camila = Roll()[0];
  ASSERT_EQ(CheckIn(camila, "::1").status, 200);
  for (const char* from : {"[::1]:5002", "127.0.0.1:5003", "[::ffff:127.0.0.1]:5004"}) {
    EXPECT_EQ(StationView(from)["checkIn"]["name"], "Camila Ríos") << from;
  }
  EXPECT_EQ(CheckIn(Roll()[1], here).error(), "ese puesto ya tiene un estudiante habilitado");
  EXPECT_EQ(Vote(camila, "[::1]:5005").status, 200);
  EXPECT_EQ(Vote(camila, "127.0.0.1:5006").error(), kAskTheJury);
  EXPECT_EQ(Ballots(), 1);

  ASSERT_EQ(CheckIn(Roll()[1], here).status, 200);
  EXPECT_EQ(Call("DELETE", "/api/checkins/::1", "", Who::kJuror).status, 200);
  EXPECT_EQ(listed()["studentId"], nullptr);
}

// At 127.0.0.1 itself, the address that names the station (where Firefox
// reaches "localhost"), the booth is listed too.
TEST_F(CheckInTest, ABoothAtTheAddressThatNamesThisComputerIsListed) {
  EXPECT_EQ(StationView("127.0.0.1:5001")["thisComputer"], true);
  json stations = Call("GET", "/api/checkins", "", Who::kJuror).value["stations"];
  ASSERT_EQ(stations.size(), 3u);
  EXPECT_EQ(stations.back()["ip"], "127.0.0.1");
  EXPECT_EQ(stations.back()["label"], "Este computador");
  EXPECT_TRUE(stations.back()["lastSeen"].is_string());
}

// A booth that sends its student back to the jury ("No soy yo", or nobody
// touched it) says so at the jury's table until the station or the student
// is checked in again; a check-in the jury cancels says nothing.
TEST_F(CheckInTest, TheTableSaysWhomABoothGaveBack) {
  auto returned = [&](size_t i) {
    return Call("GET", "/api/checkins", "", Who::kJuror).value["stations"][i]["returned"];
  };
  const election::Student camila = Roll()[0], daniel = Roll()[1];
  ASSERT_EQ(CheckIn(camila, "10.231.0.2").status, 200);
  ASSERT_EQ(Call("DELETE", "/api/station/checkin", "", Who::kNobody, kAula1).status, 200);
  EXPECT_EQ(returned(0), "Camila Ríos");
  ASSERT_EQ(CheckIn(camila, "10.231.0.3").status, 200);  // at the other station
  EXPECT_EQ(returned(0), nullptr);
  ASSERT_EQ(Call("DELETE", "/api/station/checkin", "", Who::kNobody, kAula2).status, 200);
  EXPECT_EQ(returned(1), "Camila Ríos");
  ASSERT_EQ(CheckIn(daniel, "10.231.0.3").status, 200);  // the same station
  EXPECT_EQ(returned(1), nullptr);
  ASSERT_EQ(Call("DELETE", "/api/checkins/10.231.0.3", "", Who::kJuror).status, 200);
  EXPECT_EQ(returned(1), nullptr);
}

TEST_F(CheckInTest, AWaitingBoothIsAnswered304UntilItsCheckInChanges) {
  Request poll;
  poll.method = "GET";
  poll.path = "/api/station";
  poll.remote_addr = kAula1;
  poll.headers.push_back({"Host", "localhost:8080"});
  Reply first = Send(poll);
  std::string etag(first.raw.Header("ETag"));
  ASSERT_FALSE(etag.empty());
  poll.headers.push_back({"If-None-Match", etag});
  EXPECT_EQ(Send(poll).status, 304);
  ASSERT_EQ(CheckIn(Roll()[1], "10.231.0.2").status, 200);
  Reply changed = Send(poll);
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.value["checkIn"]["name"], "Daniel Ortiz");
}

TEST_F(CheckInTest, CheckInsAreRefusedWithTheirReasons) {
  ASSERT_EQ(CheckIn(Roll()[0], "10.231.0.2").status, 200);
  ASSERT_EQ(CheckIn(Roll()[1], "10.231.0.3").status, 200);
  ASSERT_EQ(Call("DELETE", "/api/checkins/10.231.0.3", "", Who::kJuror).status, 200);
  ASSERT_EQ(Vote(Roll()[0], kAula1).status, 200);  // Camila has voted; Aula 1 is free
  ASSERT_EQ(CheckIn(Roll()[2], "10.231.0.2").status, 200);
  ExpectStatuses("/api/checkins",
                 {
                     {"PUT", "", 405, "método no permitido"},
                     {"POST", "[1]", 400, "datos inválidos"},
                     {"POST", CheckInBody(Roll()[3], "10.231.0.9"), 404,
                      "ese puesto de votación no está habilitado"},
                     {"POST", R"({"studentId":"0000000000000000","station":"10.231.0.3"})", 404,
                      "el estudiante no está en la lista"},
                     {"POST", CheckInBody(Roll()[0], "10.231.0.3"), 409, "ese estudiante ya votó"},
                     {"POST", CheckInBody(Roll()[2], "10.231.0.3"), 409,
                      "ese estudiante ya está habilitado en otro puesto"},
                     {"POST", CheckInBody(Roll()[3], "10.231.0.2"), 409,
                      "ese puesto ya tiene un estudiante habilitado"},
                 },
                 Who::kJuror);
  // A station's own request, and any request without a session, checks no one in.
  for (const char* from : {kAula2, kLoopback}) {
    Reply reply =
        Call("POST", "/api/checkins", CheckInBody(Roll()[3], "10.231.0.3"), Who::kNobody, from);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(Call("GET", "/api/checkins", "", Who::kNobody, from).status, 401);
    EXPECT_EQ(Call("DELETE", "/api/checkins/10.231.0.2", "", Who::kNobody, from).status, 401);
  }

  ASSERT_TRUE(store_->SetOpen(false).ok());
  EXPECT_EQ(CheckIn(Roll()[3], "10.231.0.3").error(), "la votación está cerrada");
}

TEST_F(CheckInTest, AStationCastsOnlyForItsOwnCheckInAndTheBallotUsesItUp) {
  const election::Student camila = Roll()[0], daniel = Roll()[1];
  EXPECT_EQ(Vote(camila, kLoopback).error(), kAskTheJury);
  ASSERT_EQ(CheckIn(camila, "10.231.0.2").status, 200);
  for (auto [who, from] :
       {std::pair{camila, kAula2}, std::pair{daniel, kAula1}, std::pair{camila, kLoopback}}) {
    Reply refused = Vote(who, from);
    EXPECT_EQ(refused.status, 409) << from;
    EXPECT_EQ(refused.error(), kAskTheJury) << from;
  }
  // A ballot the store refuses leaves the check-in for another try.
  Reply wrong = Call("POST", "/api/vote", BallotBody(camila, R"({"x":"y"})"), Who::kNobody, kAula1);
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(Vote(camila, kAula1).status, 200);
  EXPECT_EQ(StationView(kAula1)["checkIn"], nullptr);
  EXPECT_EQ(Call("GET", "/api/checkins", "", Who::kJuror).value["stations"][0]["studentId"],
            nullptr);
  EXPECT_EQ(Vote(camila, kAula1).error(), kAskTheJury);
  EXPECT_EQ(Ballots(), 1);
}

TEST_F(CheckInTest, ABallotWhoseReplyWasLostIsAnsweredAgainUnderItsKey) {
  const election::Student camila = Roll()[0];
  const std::string keyed = BallotBody(camila, R"({"personero":"p1"})", R"("llave-del-voto-0001")");
  auto send = [&](const std::string& body) {
    return Call("POST", "/api/vote", body, Who::kNobody, kAula1);
  };
  ASSERT_EQ(CheckIn(camila, "10.231.0.2").status, 200);
  ASSERT_EQ(send(keyed).status, 200);
  // The check-in is used up, yet the same ballot under the same key is
  // answered as the first time; another key is told to ask the jury.
  Reply again = send(keyed);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "{\"status\":\"ok\"}\n");
  std::string other_key = keyed;
  other_key.replace(other_key.find("0001"), 4, "0002");
  EXPECT_EQ(send(other_key).error(), kAskTheJury);
  EXPECT_EQ(Ballots(), 1);
}

TEST_F(CheckInTest, TheJuryOrTheBoothItselfFreesAStation) {
  ASSERT_EQ(CheckIn(Roll()[0], "10.231.0.2").status, 200);
  EXPECT_EQ(Call("DELETE", "/api/checkins/10.231.0.2", "", Who::kJuror).status, 200);
  EXPECT_EQ(Call("DELETE", "/api/checkins/10.231.0.2", "", Who::kJuror).status, 200);
  EXPECT_EQ(StationView(kAula1)["checkIn"], nullptr);
  EXPECT_EQ(Vote(Roll()[0], kAula1).error(), kAskTheJury);

  ASSERT_EQ(CheckIn(Roll()[0], "10.231.0.3").status, 200);
  EXPECT_EQ(Call("DELETE", "/api/station/checkin", "", Who::kNobody, "10.231.0.9:1").status, 403);
  EXPECT_EQ(Call("DELETE", "/api/station/checkin", "", Who::kNobody, kAula1).status, 200);
  EXPECT_EQ(StationView(kAula2)["checkIn"]["name"], "Camila Ríos");
  EXPECT_EQ(Call("DELETE", "/api/station/checkin", "", Who::kNobody, kAula2).status, 200);
  EXPECT_EQ(StationView(kAula2)["checkIn"], nullptr);
  // Closing voting clears the table.
  ASSERT_EQ(CheckIn(Roll()[1], "10.231.0.3").status, 200);
  ASSERT_EQ(Call("POST", "/api/open", R"({"open":false})", Who::kOperator).status, 200);
  EXPECT_EQ(Call("GET", "/api/checkins", "", Who::kJuror).value["stations"][1]["name"], nullptr);
}

// Two stations race for one check-in, and the jury cancels check-ins while
// their votes are in flight: never more than one ballot per student, and
// every vote acknowledged is a ballot counted.
TEST_F(CheckInTest, RacesForACheckInCountAtMostOneBallotAndAcknowledgeOnlyCountedOnes) {
  std::atomic<int> acknowledged = 0;
  for (const election::Student& student : Roll()) {
    ASSERT_EQ(CheckIn(student, "10.231.0.2").status, 200);
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
      threads.emplace_back([&, from = i % 2 ? kAula1 : kAula2] {
        if (Vote(student, from).status == 200) ++acknowledged;
      });
    }
    threads.emplace_back(
        [&] { Call("DELETE", "/api/checkins/10.231.0.2", "", Who::kJuror, kLoopback); });
    for (std::thread& thread : threads) thread.join();
    Call("DELETE", "/api/checkins/10.231.0.2", "", Who::kJuror);
  }
  EXPECT_EQ(acknowledged.load(), Ballots());
  EXPECT_LE(Ballots(), static_cast<int64_t>(Roll().size()));
  EXPECT_EQ(store_->Get()->Voters(), Ballots());
}

TEST_F(CheckInTest, ARemovedStationTakesItsCheckInWithIt) {
  const election::Student camila = Roll()[0];
  ASSERT_EQ(CheckIn(camila, "10.231.0.2").status, 200);
  ASSERT_EQ(Call("DELETE", "/api/stations", R"({"ip":" 10.231.0.2 "})", Who::kOperator).status,
            200);
  EXPECT_EQ(CheckIn(camila, "10.231.0.3").status, 200);
  ASSERT_EQ(Call("DELETE", "/api/checkins/10.231.0.3", "", Who::kJuror).status, 200);
  // Enabled again, the address holds nobody: whoever sits there cannot vote as Camila.
  ASSERT_EQ(Call("POST", "/api/stations", R"({"ip":"10.231.0.2"})", Who::kOperator).status, 200);
  EXPECT_EQ(StationView(kAula1)["checkIn"], nullptr);
  EXPECT_EQ(Vote(camila, kAula1).error(), kAskTheJury);
  EXPECT_EQ(Ballots(), 0);
}

TEST_F(CheckInTest, AfterTheCloseAStationIsToldVotingIsClosed) {
  ASSERT_EQ(CheckIn(Roll()[0], "10.231.0.2").status, 200);
  ASSERT_EQ(Call("POST", "/api/open", R"({"open":false})", Who::kOperator).status, 200);
  Reply refused = Vote(Roll()[0], kAula1);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.error(), "la votación está cerrada");
}

// The jury checks a student in while an operator closes voting: whatever
// the order, once closed nobody is left checked in for the next opening.
// The close falls between the check-in's look and its add only now and then,
// so the race is run many times.
TEST_F(CheckInTest, ACheckInThatRacesTheCloseNeverOutlivesIt) {
  Token(Who::kOperator);  // signed in before the threads share the fixture
  Token(Who::kJuror);
  for (int round = 0; round < 60; ++round) {
    const election::Student& student = Roll()[round % Roll().size()];
    std::optional<db::Conn> slow(database_->Lock());  // both wait for the store, then race
    std::thread jury([&] { CheckIn(student, "10.231.0.2"); });
    std::thread close(
        [&] { Call("POST", "/api/open", R"({"open":false})", Who::kOperator, kLoopback); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    slow.reset();
    jury.join();
    close.join();
    EXPECT_EQ(StationView(kAula1)["checkIn"], nullptr) << round;
    ASSERT_EQ(Call("POST", "/api/open", R"({"open":true})", Who::kOperator).status, 200);
  }
}

// A booth gives back the student it was shown; by then the jury may have
// checked the next one in there, who stays.
TEST_F(CheckInTest, AGiveBackNamesItsStudentAndNeverClearsANewerCheckIn) {
  const election::Student camila = Roll()[0], daniel = Roll()[1];
  auto giveBack = [&](const std::string& body) {
    return Call("DELETE", "/api/station/checkin", body, Who::kNobody, kAula1);
  };
  ASSERT_EQ(CheckIn(camila, "10.231.0.2").status, 200);
  ASSERT_EQ(Call("DELETE", "/api/checkins/10.231.0.2", "", Who::kJuror).status, 200);
  ASSERT_EQ(CheckIn(daniel, "10.231.0.2").status, 200);
  const std::string camila_back = R"({"studentId":")" + StudentOf(camila) + "\"}";
  EXPECT_EQ(giveBack(camila_back).status, 200);
  EXPECT_EQ(StationView(kAula1)["checkIn"]["name"], "Daniel Ortiz");
  EXPECT_EQ(giveBack("[1]").status, 400);
  EXPECT_EQ(giveBack(R"({"studentId":")" + StudentOf(daniel) + "\"}").status, 200);
  EXPECT_EQ(StationView(kAula1)["checkIn"], nullptr);
}

// A booth that had no answer sends its ballot again under the same key while
// the first attempt still waits for a slow store: whichever attempt finds the
// check-in taken must learn the ballot's outcome (or be told to try again),
// never be sent back to the jury.
TEST_F(CheckInTest, RetriesOfABallotInFlightLearnItsOutcomeAndAreNeverRefused) {
  ASSERT_TRUE(store_->SetOpen(false).ok());
  std::vector<election::Student> roll;
  for (int i = 0; i < 12; ++i) roll.push_back(Student("6", "A", "Estudiante " + std::to_string(i)));
  ASSERT_TRUE(store_->ImportRoll(roll).ok());
  Open();
  for (size_t round = 0; round < roll.size(); ++round) {
    ASSERT_EQ(CheckIn(roll[round], "10.231.0.2").status, 200);
    const std::string body = BallotBody(roll[round], R"({"personero":"p1"})",
                                        "\"clave-del-voto-" + std::to_string(round) + "-aaaa\"");
    std::vector<Reply> replies(4);
    std::vector<std::thread> attempts;
    {
      db::Conn slow = database_->Lock();  // the store answers nobody for a while
      for (Reply& reply : replies) {
        attempts.emplace_back(
            [&, out = &reply] { *out = Call("POST", "/api/vote", body, Who::kNobody, kAula1); });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& attempt : attempts) attempt.join();
    for (const Reply& reply : replies) {
      EXPECT_TRUE(reply.status == 200 || reply.status == 503) << reply.status << " " << reply.body;
    }
  }
  EXPECT_EQ(Ballots(), static_cast<int64_t>(roll.size()));
}

TEST_F(CheckInTest, TheJurorReadsTheRollFromAnyDevice) {
  EXPECT_EQ(Call("GET", "/api/roll", "", Who::kJuror, "10.231.0.9:1").status, 200);
  EXPECT_EQ(Call("GET", "/api/roll", "", Who::kNobody, "10.231.0.9:1").status, 403);
}

using CheckInOffTest = ApiTest;

TEST_F(CheckInOffTest, WithoutTheOptionStationsVoteAsAlwaysAndTheTableRefuses) {
  SetUpElection();
  ASSERT_TRUE(store_->EnableStation("10.231.0.2", "Aula 1").ok());
  Open();
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kNobody, kAula1).body,
            "{\"enabled\":true,\"ip\":\"10.231.0.2\"}\n");
  Reply refused = Call("POST", "/api/checkins",
                       R"({"studentId":")" + StudentOf(Roll()[0]) + R"(","station":"10.231.0.2"})",
                       Who::kAdmin);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.error(), "esta elección no usa la identificación por el jurado");
  EXPECT_EQ(Call("POST", "/api/vote", BallotBody(Roll()[0], "{}"), Who::kNobody, kAula1).status,
            200);
}

TEST_F(CheckInOffTest, TheOptionIsSavedWithTheElectionAndLockedByTheOpening) {
  SetUpElection();
  EXPECT_EQ(Call("GET", "/api/election", "", Who::kJuror).value["checkIn"], false);
  EXPECT_EQ(Call("GET", "/api/ballot", "", Who::kNobody, kLoopback).value["checkIn"], false);
  Reply saved = Call("POST", "/api/election", R"({"title":"Consejo","checkIn":true})", Who::kAdmin);
  EXPECT_EQ(saved.value["checkIn"], true);
  EXPECT_EQ(Call("GET", "/api/ballot", "", Who::kNobody, kLoopback).value["checkIn"], true);
  EXPECT_EQ(Call("POST", "/api/election", R"({"title":"Consejo","checkIn":1})", Who::kAdmin).status,
            400);
  Open();
  EXPECT_EQ(Call("POST", "/api/election", R"({"title":"Consejo"})", Who::kAdmin).status, 409);
  EXPECT_EQ(Call("GET", "/api/election", "", Who::kJuror).value["checkIn"], true);
}

}  // namespace
}  // namespace pelmora::api::testing
