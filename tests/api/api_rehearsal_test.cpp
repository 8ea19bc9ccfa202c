// The rehearsal of the day: voting on the real configuration before the
// first opening, shown as the rehearsal's, erased in one step with its
// copies, and leaving one line in the history and an empty ballot box.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/api_fixture.h"

namespace pelmora::api::testing {
namespace {

constexpr const char* kStart = R"({"action":"start"})";
constexpr const char* kEnd = R"({"action":"end"})";
constexpr const char* kErase = R"({"action":"erase"})";
constexpr const char* kOpen = R"({"open":true})";
constexpr const char* kEraseFirst = "Borra el simulacro antes de abrir la votación.";
constexpr const char* kLockedByRehearsal =
    "la configuración está bloqueada por el simulacro: termínalo y bórralo para editarla";
constexpr const char* kCastKey = "clave-del-simulacro-0001";

class RehearsalTest : public BackupsTest {
 protected:
  Reply Rehearsal(const char* action, Who who = Who::kOperator) {
    return Call("POST", "/api/rehearsal", action, who);
  }
  json State() { return Call("GET", "/api/rehearsal", "", Who::kOperator).value; }
  Reply Vote(const std::string& body) {
    return Call("POST", "/api/vote", body, Who::kNobody, kLoopback);
  }
  // The bytes of the database file and of its write-ahead log.
  std::string FileBytes() const {
    std::string bytes;
    for (const char* name : {"pelmora.db", "pelmora.db-wal"}) {
      std::ifstream in(dir_.path() / name, std::ios::binary);
      std::ostringstream read;
      read << in.rdbuf();
      bytes += read.str();
    }
    return bytes;
  }
};

TEST_F(RehearsalTest, ARehearsalVotesAsOnTheDayAndIsShownAsTheRehearsals) {
  SetUpElection();
  EXPECT_EQ(State(), json({{"possible", true}, {"state", "none"}}));
  Reply started = Rehearsal(kStart);
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(started.value, json({{"possible", false}, {"state", "running"}}));

  // Booths see a ballot that is open, and say it is a rehearsal.
  Reply ballot = Call("GET", "/api/ballot", "", Who::kNobody, kLoopback);
  EXPECT_EQ(ballot.value["open"], true);
  EXPECT_NE(ballot.body.find(R"(,"rehearsal":true,"title":)"), std::string::npos) << ballot.body;
  EXPECT_EQ(Call("GET", "/api/station", "", Who::kNobody, kLoopback).body,
            R"({"enabled":true,"ip":"127.0.0.1","rehearsal":true})"
            "\n");
  ASSERT_EQ(Vote(BallotBody(Roll()[0], R"({"personero":"p1","repre":"r6"})")).status, 200);
  ASSERT_EQ(Vote(BallotBody(Roll()[2], R"({"personero":"p2"})")).status, 200);
  EXPECT_EQ(Vote(BallotBody(Roll()[0], "{}")).error(), "ese estudiante ya votó");
  EXPECT_EQ(Call("GET", "/api/participation", "", Who::kJuror).value["voted"], 2);
  EXPECT_EQ(Call("GET", "/api/results", "", Who::kJuror).value,
            json({{"open", true},
                  {"rehearsal", true},
                  {"results", nullptr},
                  {"title", "Gobierno escolar 2026"},
                  {"total", 2}}));

  // The configuration is locked as during a vote, and the day cannot begin.
  ExpectStatuses("/api/courses", {{"POST", R"({"courses":[]})", 409, kLockedByRehearsal}},
                 Who::kAdmin);
  ExpectStatuses("/api/open", {{"POST", kOpen, 409, kEraseFirst}}, Who::kOperator);

  // Closing it, by its own button or by the closing of voting, shows the
  // rehearsal's count, marked as such.
  ASSERT_EQ(Call("POST", "/api/open", R"({"open":false})", Who::kOperator).body,
            "{\"open\":false}\n");
  EXPECT_EQ(State(), json({{"possible", false}, {"state", "ended"}}));
  json results = Call("GET", "/api/results", "", Who::kJuror).value;
  EXPECT_EQ(results["rehearsal"], true);
  EXPECT_EQ(results["open"], false);
  EXPECT_EQ(results["results"][0]["candidates"][0]["count"], 1) << results;
  Reply audit = Call("GET", "/api/audit", "", Who::kJuror);
  ASSERT_EQ(audit.status, 200) << audit.body;
  EXPECT_EQ(audit.value["rehearsal"], true);
  EXPECT_EQ(audit.value["votesEmitted"], 2);
  EXPECT_NE(Call("GET", "/api/ballot", "", Who::kNobody, kLoopback).body.find("\"open\":false"),
            std::string::npos);
  ExpectStatuses("/api/open", {{"POST", kOpen, 409, kEraseFirst}}, Who::kOperator);
  ExpectStatuses("/api/election",
                 {{"POST", R"({"title":"Otra","positions":[]})", 409, kLockedByRehearsal}},
                 Who::kAdmin);
}

// What a rehearsal leaves once erased: an election as it was before it, in
// the file and in the folder of copies, with one line in its history.
TEST_F(RehearsalTest, ErasingLeavesNoTraceButOneLineAndTheDayStartsFromZero) {
  // An election closed before it: its closing copy stays for good.
  ASSERT_TRUE(store_->SetBasics("Anterior", {Pos("antes", "Antes", "all", {Cand("a", "A")})}).ok());
  ASSERT_TRUE(store_->ImportRoll(Roll()).ok());
  ASSERT_EQ(Call("POST", "/api/open", kOpen, Who::kOperator).status, 200);
  ASSERT_EQ(Call("POST", "/api/open", R"({"open":false})", Who::kOperator).status, 200);
  backups_->RunDue();
  const std::vector<std::string> earlier = Copies();
  ASSERT_EQ(earlier.size(), 1u);
  ASSERT_EQ(Call("POST", "/api/elections", "", Who::kAdmin).status, 200);
  SetUpElection();
  const std::string election_before = Call("GET", "/api/election", "", Who::kAdmin).body;

  ASSERT_EQ(Rehearsal(kStart).status, 200);
  ASSERT_EQ(Vote(BallotBody(Roll()[1], R"({"personero":"p2","repre":""})",
                            "\"" + std::string(kCastKey) + "\""))
                .status,
            200);
  backups_->BallotCast();
  now_ += std::chrono::minutes(5);
  backups_->RunDue();  // a copy made while the rehearsal runs
  ASSERT_EQ(Copies().size(), 2u);
  ExpectStatuses("/api/rehearsal",
                 {{"POST", kErase, 409, "Termina el simulacro antes de borrarlo."}},
                 Who::kOperator);
  ASSERT_EQ(Rehearsal(kEnd).status, 200);
  backups_->RunDue();  // the rehearsal's closing copy replaces the one made while it ran
  ASSERT_EQ(Copies().size(), 2u);

  // A choice's row holds its position's id and its candidate's side by side,
  // as no other row does; the mark holds the digest of the cast.
  const std::string choice = "personerop2";
  const std::string digest = store::CastDigest(kCastKey, {{"personero", "p2"}, {"repre", ""}});
  ASSERT_NE(FileBytes().find(choice), std::string::npos);
  ASSERT_NE(FileBytes().find(digest), std::string::npos);

  Reply erased = Rehearsal(kErase);
  ASSERT_EQ(erased.status, 200) << erased.body;
  EXPECT_EQ(erased.value, json({{"erased", 1}, {"possible", true}, {"state", "none"}}));

  // The file holds no ballot, no mark and no digest of the cast, not even
  // in freed pages or in the log.
  EXPECT_EQ(store_->Get()->TotalVotes(), 0);
  EXPECT_EQ(store_->Get()->Voters(), 0);
  EXPECT_EQ(Call("GET", "/api/election", "", Who::kAdmin).body, election_before);
  EXPECT_EQ(FileBytes().find(choice), std::string::npos);
  EXPECT_EQ(FileBytes().find(digest), std::string::npos);
  // The copies made while it existed went with it; the earlier close's stays.
  EXPECT_EQ(Copies(), earlier);
  EXPECT_TRUE(Call("GET", "/api/backups", "", Who::kOperator).value["last"].is_null());
  // Nothing was due for its ballots any more.
  now_ += std::chrono::minutes(10);
  backups_->RunDue();
  EXPECT_EQ(Copies(), earlier);

  // Results and the audit are the plain ones again; the set-up can be edited.
  json results = Call("GET", "/api/results", "", Who::kJuror).value;
  EXPECT_FALSE(results.contains("rehearsal")) << results;
  EXPECT_EQ(results["total"], 0);
  EXPECT_FALSE(Call("GET", "/api/audit", "", Who::kJuror).value.contains("rehearsal"));
  EXPECT_EQ(
      Call("POST", "/api/courses", R"({"courses":[{"grade":"6","name":"A"}]})", Who::kAdmin).status,
      200);
  ASSERT_TRUE(store_->SetCourses({{"6", "A"}, {"6", "B"}, {"7", "A"}}).ok());

  // The first opening that counts finds an empty ballot box, and its history
  // begins with the rehearsal's one line.
  ASSERT_EQ(Call("POST", "/api/open", kOpen, Who::kAdmin).status, 200);
  json opening = Call("GET", "/api/opening", "", Who::kJuror).value;
  EXPECT_EQ(opening["ballots"], 0);
  ASSERT_EQ(opening["events"].size(), 2u) << opening;
  EXPECT_EQ(opening["events"][0]["kind"], "simulacro");
  EXPECT_EQ(opening["events"][0]["ballots"], 1);
  EXPECT_EQ(opening["events"][0]["user"], "ana");
  EXPECT_TRUE(store::parseTime(opening["events"][0]["at"], true).has_value());
  EXPECT_EQ(opening["events"][1]["kind"], "apertura");
  EXPECT_EQ(opening["events"][1]["ballots"], 0);
  // The student who voted in the rehearsal votes for real.
  EXPECT_EQ(Vote(BallotBody(Roll()[1], R"({"personero":"p1"})")).status, 200);

  // No rehearsal once the day has begun, nor after it.
  const char* kTooLate =
      "La votación ya se abrió: el simulacro solo es posible antes de la apertura.";
  ExpectStatuses("/api/rehearsal", {{"POST", kStart, 409, kTooLate}}, Who::kOperator);
  ASSERT_EQ(Call("POST", "/api/open", R"({"open":false})", Who::kAdmin).status, 200);
  ExpectStatuses("/api/rehearsal", {{"POST", kStart, 409, kTooLate}}, Who::kOperator);
  EXPECT_EQ(State(), json({{"possible", false}, {"state", "none"}}));
}

// A student marked on paper in the rehearsal, and the paper count typed
// after it, go with its erasure: the day starts with no paper voter, no
// count, and no line of the count in the history.
TEST_F(RehearsalTest, ErasingTakesThePaperMarksAndThePaperCountToo) {
  SetUpElection();
  ASSERT_EQ(Rehearsal(kStart).status, 200);
  const std::string camila = R"({"studentId":")" + StudentOf(Roll()[0]) + "\"}";
  ASSERT_EQ(Call("POST", "/api/paper/voters", camila, Who::kJuror).status, 200);
  ASSERT_EQ(Rehearsal(kEnd).status, 200);
  Reply counted = Call("POST", "/api/paper/count",
                       R"({"counts":[{"position":"personero","candidate":"p1","count":1},)"
                       R"({"position":"repre","grade":"6","candidate":"r6","count":1}]})",
                       Who::kJuror);
  ASSERT_EQ(counted.status, 200) << counted.body;
  ASSERT_EQ(Call("GET", "/api/results", "", Who::kJuror).value["paper"], 1);

  ASSERT_EQ(Rehearsal(kErase).status, 200);
  EXPECT_EQ(Call("GET", "/api/paper/voters", "", Who::kJuror).value,
            json({{"students", json::array()}}));
  EXPECT_EQ(Call("GET", "/api/paper/count", "", Who::kJuror).value,
            json({{"byGrade", json::array()}, {"counts", json::array()}, {"voters", 0}}));
  EXPECT_FALSE(Call("GET", "/api/results", "", Who::kJuror).value.contains("paper"));
  ASSERT_EQ(Call("POST", "/api/open", kOpen, Who::kAdmin).status, 200);
  json events = Call("GET", "/api/opening", "", Who::kJuror).value["events"];
  ASSERT_EQ(events.size(), 2u) << events;
  EXPECT_EQ(events[0]["kind"], "simulacro");
  EXPECT_EQ(events[1]["kind"], "apertura");
  EXPECT_EQ(Call("POST", "/api/paper/voters", camila, Who::kJuror).status, 200);
}

TEST_F(RehearsalTest, TheRehearsalAnswersItsRefusals) {
  ExpectStatuses("/api/rehearsal", {{"GET", "", 401, "inicia sesión"}}, Who::kNobody);
  ExpectStatuses("/api/rehearsal", {{"POST", kStart, 403, "no tienes permiso para esta acción"}},
                 Who::kJuror);
  ExpectStatuses("/api/rehearsal",
                 {{"GET", "", 200, ""},
                  {"POST", kStart, 400, "no hay una elección creada"},
                  {"POST", "[", 400, "datos inválidos"},
                  {"DELETE", "{}", 405, "método no permitido"}},
                 Who::kOperator);
  // Two elections, the second active.
  ASSERT_TRUE(store_->CreateElection().ok());
  ASSERT_TRUE(store_->CreateElection().ok());
  ASSERT_TRUE(
      store_->SetBasics("Sin padrón", {Pos("per", "Personero", "all", {Cand("a", "A")})}).ok());
  ExpectStatuses("/api/rehearsal",
                 {{"POST", kStart, 409, "necesitas cargar el padrón de estudiantes"},
                  {"POST", kEnd, 409, "No hay un simulacro."},
                  {"POST", kErase, 409, "No hay un simulacro."},
                  {"POST", R"({"action":"open"})", 400,
                   "acción desconocida: el simulacro se inicia («start»), se termina («end») o se "
                   "borra («erase»)"}},
                 Who::kAdmin);
  SetUpElection();
  ASSERT_EQ(Rehearsal(kStart).status, 200);
  ExpectStatuses(
      "/api/rehearsal",
      {{"POST", kStart, 409, "Ya hay un simulacro: termínalo y bórralo antes de empezar otro."}},
      Who::kOperator);
  // Another election would leave the rehearsal's ballots behind in its copies.
  const char* kSwitch = "Borra el simulacro antes de cambiar de elección.";
  ExpectStatuses("/api/elections", {{"POST", "", 409, kSwitch}}, Who::kAdmin);
  ASSERT_EQ(Rehearsal(kEnd).status, 200);
  ExpectStatuses("/api/rehearsal", {{"POST", kEnd, 409, "No hay un simulacro."}}, Who::kOperator);
  ExpectStatuses("/api/elections", {{"POST", "", 409, kSwitch}}, Who::kAdmin);
  ExpectStatuses("/api/elections/select", {{"POST", R"({"id":1})", 409, kSwitch}}, Who::kAdmin);
}

// The state lives in the file: the program started again on it finds the
// rehearsal as it was, running with its ballots, then ended.
TEST_F(RehearsalTest, ARestartKeepsTheRehearsalAsItWas) {
  SetUpElection();
  ASSERT_EQ(Rehearsal(kStart).status, 200);
  ASSERT_EQ(Vote(BallotBody(Roll()[0], "{}")).status, 200);
  Start();
  EXPECT_EQ(State()["state"], "running");
  EXPECT_EQ(Call("GET", "/api/results", "", Who::kJuror).value["total"], 1);
  ASSERT_EQ(Vote(BallotBody(Roll()[3], "{}")).status, 200);
  ASSERT_EQ(Rehearsal(kEnd).status, 200);
  Start();
  EXPECT_EQ(State()["state"], "ended");
  EXPECT_EQ(Call("GET", "/api/results", "", Who::kJuror).value["rehearsal"], true);
  ExpectStatuses("/api/open", {{"POST", kOpen, 409, kEraseFirst}}, Who::kOperator);
  EXPECT_EQ(Rehearsal(kErase).value["erased"], 2);
}

// With the jury's check-in, the rehearsal uses it as the day would; who was
// checked in for it is forgotten with it.
TEST_F(RehearsalTest, TheJurysCheckInsGoWithTheRehearsal) {
  SetUpElection(/*check_in=*/true);
  ASSERT_TRUE(store_->EnableStation("10.231.0.2", "Aula 1").ok());
  ASSERT_EQ(Rehearsal(kStart).status, 200);
  const std::string checkin =
      R"({"studentId":")" + StudentOf(Roll()[0]) + R"(","station":"10.231.0.2"})";
  ASSERT_EQ(Call("POST", "/api/checkins", checkin, Who::kJuror).status, 200);
  json station = Call("GET", "/api/station", "", Who::kNobody, "10.231.0.2:4000").value;
  EXPECT_EQ(station["rehearsal"], true);
  EXPECT_EQ(station["checkIn"]["studentId"], StudentOf(Roll()[0]));
  ASSERT_EQ(Rehearsal(kEnd).status, 200);
  ASSERT_EQ(Rehearsal(kErase).status, 200);
  station = Call("GET", "/api/station", "", Who::kNobody, "10.231.0.2:4000").value;
  EXPECT_TRUE(station["checkIn"].is_null()) << station;
  EXPECT_FALSE(station.contains("rehearsal"));
}

}  // namespace
}  // namespace pelmora::api::testing
