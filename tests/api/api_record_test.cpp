// The opening record with its history, and the state of the automatic copies.
#include <gtest/gtest.h>

#include "api/api_fixture.h"

namespace pelmora::api::testing {
namespace {

using RecordTest = ApiTest;

// The same GET moves through three refusals as the state grows: no session, then no election, then
// an election that was never opened. Each answer shows that the step before it has been passed.
TEST_F(RecordTest, OpeningAnswersItsRefusals) {
  ExpectStatuses("/api/opening", {{"GET", "", 401, "inicia sesión"}}, Who::kNobody);
  ExpectStatuses("/api/opening", {{"GET", "", 404, "no hay una elección creada"}}, Who::kJuror);
  SetUpElection();
  ExpectStatuses("/api/opening",
                 {{"GET", "", 404, "la votación aún no se ha abierto"},
                  {"POST", "{}", 405, "método no permitido"}},
                 Who::kJuror);
}

TEST_F(RecordTest, OpeningGivesTheRecordAndEveryOpeningAndClosingWithWhoMadeIt) {
  SetUpElection();
  // Opening and closing go through the API under two different sessions, because the history is
  // expected to name each user: "ana" for the operator and "profe" for the administrator.
  ASSERT_EQ(Call("POST", "/api/open", "{\"open\":true}", Who::kOperator).status, 200);
  ASSERT_TRUE(
      store_->MarkAndVote(StudentOf(Roll()[0]), {{"personero", "p1"}, {"repre", "r6"}}).ok());
  ASSERT_EQ(Call("POST", "/api/open", "{\"open\":false}", Who::kAdmin).status, 200);

  Reply reply = Call("GET", "/api/opening", "", Who::kJuror);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const json& opening = reply.value;
  // These figures belong to the moment of opening. One ballot is stored by now, yet the record
  // still says 0, and it is the closing event that carries the 1.
  EXPECT_EQ(opening["students"], 4);
  EXPECT_EQ(opening["ballots"], 0);
  EXPECT_EQ(opening["seal"].get<std::string>().size(), 64u);
  // A vote and a close have happened since the opening, and the seal computed now still matches.
  // Casting ballots must not alter what this seal covers.
  EXPECT_EQ(opening["sealNow"], opening["seal"]);
  EXPECT_TRUE(store::parseTime(opening["openedAt"], true).has_value()) << opening["openedAt"];
  ASSERT_EQ(opening["events"].size(), 2u);
  EXPECT_EQ(opening["events"][0]["at"], opening["openedAt"]);
  EXPECT_EQ(opening["events"][0]["kind"], "apertura");
  EXPECT_EQ(opening["events"][0]["user"], "ana");
  EXPECT_EQ(opening["events"][0]["ballots"], 0);
  EXPECT_EQ(opening["events"][1]["kind"], "cierre");
  EXPECT_EQ(opening["events"][1]["user"], "profe");
  EXPECT_EQ(opening["events"][1]["ballots"], 1);
  // Keys in one fixed order, each record's fields in declared order.
  EXPECT_EQ(reply.body.find("{\"ballots\":0,\"events\":[{\"at\":"), 0u) << reply.body;
}

TEST_F(BackupsTest, BackupsAreForTheAdministratorAndOperators) {
  ExpectStatuses("/api/backups", {{"GET", "", 401, "inicia sesión"}}, Who::kNobody);
  ExpectStatuses("/api/backups", {{"GET", "", 403, "no tienes permiso para esta acción"}},
                 Who::kJuror);
  ExpectStatuses("/api/backups", {{"POST", "{}", 405, "método no permitido"}}, Who::kOperator);
  std::string folder = (dir_.path() / "respaldos").string();
  // The whole object is compared, so the five keys must be present even when there is nothing to
  // tell. Null stands for "none so far".
  EXPECT_EQ(Call("GET", "/api/backups", "", Who::kOperator).value,
            json({{"error", nullptr},
                  {"folder", folder},
                  {"last", nullptr},
                  {"skipped", nullptr},
                  {"writeTrouble", nullptr}}));
}

TEST_F(BackupsTest, AVoteAndACloseThroughTheApiLeadToACopy) {
  SetUpElection();
  ASSERT_EQ(Call("POST", "/api/open", "{\"open\":true}", Who::kOperator).status, 200);
  std::string vote = "{\"studentId\":\"" + StudentOf(Roll()[0]) +
                     "\",\"choices\":{\"personero\":\"p1\",\"repre\":\"r6\"}}";
  ASSERT_EQ(Call("POST", "/api/vote", vote, Who::kNobody, kLoopback).status, 200);
  backups_->RunDue();  // the period has not run out: nothing yet
  EXPECT_TRUE(Call("GET", "/api/backups", "", Who::kAdmin).value["last"].is_null());

  ASSERT_EQ(Call("POST", "/api/open", "{\"open\":false}", Who::kOperator).status, 200);
  // The close makes a copy due at once. The clock has not moved since the call above that made
  // none.
  backups_->RunDue();
  json state = Call("GET", "/api/backups", "", Who::kAdmin).value;
  ASSERT_TRUE(state["last"].is_object()) << state;
  std::string name = state["last"]["name"];
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "respaldos" / name)) << name;
  // The reported size is compared with the file on disk, so it has to describe the finished copy.
  EXPECT_EQ(state["last"]["size"], std::filesystem::file_size(dir_.path() / "respaldos" / name));
  EXPECT_TRUE(state["error"].is_null());
}

TEST_F(BackupsTest, TheCloseMakesACopyThatReplacesTheOpeningsCopy) {
  SetUpElection();
  Open();
  ASSERT_TRUE(store_->MarkAndVote(StudentOf(Roll()[0]), {}).ok());
  backups_->BallotCast();
  // A copy owed for a ballot waits for its period, so the test moves the clock itself. The copy is
  // made in RunDue, not when the ballot is announced.
  now_ += std::chrono::minutes(5);
  backups_->RunDue();
  std::vector<std::string> during = Copies();
  ASSERT_EQ(during.size(), 1u);

  ASSERT_EQ(Call("POST", "/api/open", "{\"open\":false}", Who::kOperator).status, 200);
  backups_->RunDue();
  std::vector<std::string> after = Copies();
  ASSERT_EQ(after.size(), 1u) << "the copy made at the close, alone";
  // The new copy has a name of its own, so the earlier file was removed and not written over.
  EXPECT_NE(after[0], during[0]);
  // The surviving file is opened to see its state: it must have been taken after the close took
  // effect, or it would still say that voting is open.
  EXPECT_EQ(store::Store::VotingOpenIn((dir_.path() / "respaldos" / after[0]).string()), false);
}

}  // namespace
}  // namespace pelmora::api::testing
