/*
 * Checks the partial loads against Get, the whole load, over the same data. Most comparisons dump
 * both sides to JSON, so a field that one load forgets shows up as a difference. The rest deals
 * with two counters that tell a reader its data is stale: the data generation, which grows with
 * every kind of write tried here, and the ballot's Generation, which opening and closing leave
 * alone. Writes from a separate connection must move both.
 */
#include <gtest/gtest.h>

#include <functional>

#include "election/json.h"
#include "store/store.h"
#include "store_fixture.h"

namespace pelmora::store::testing {
namespace {

using LoadsTest = StoreTest;

TEST_F(LoadsTest, ListsWithoutRowsAreLeftUnset) {
  ASSERT_TRUE(store().SetBasics("Vacía", {{"p1", "Uno", "all", {}}}).ok());
  auto election = store().Get();
  ASSERT_TRUE(election.has_value());
  ASSERT_EQ(election->Positions.size(), 1u);
  EXPECT_TRUE(election->Positions[0].Candidates.empty());
  EXPECT_TRUE(election->Courses.empty());
  EXPECT_TRUE(election->Roll.empty());
  EXPECT_TRUE(election->Votes.empty());
  EXPECT_FALSE(election->Milestones.RollImportedAt.has_value());
  election::ordered_json json = election::ToJson(*election);
  // A list without rows is written as null and not as an empty array, so readers of the JSON have
  // to accept both.
  EXPECT_TRUE(json["votes"].is_null());
  EXPECT_TRUE(json["roll"].is_null());
}

TEST_F(LoadsTest, StrayRowsAreDroppedAndDamagedTimesReadAsAbsent) {
  SetUpElection(/*open=*/true);
  // A blank ballot still adds a vote, only with no choices. That is why one vote with empty
  // Choices is expected below.
  ASSERT_TRUE(store().MarkAndVote(Eva(), {}).ok());
  // A candidate whose position belongs to another election, and a choice of
  // a ballot of another election.
  Exec("INSERT INTO positions(id,election_id,name,ord) VALUES('px',999,'Ajeno',0)");
  Exec("INSERT INTO candidates(id,position_id,name,ord) VALUES('cx','px','Ajeno',0)");
  Exec("INSERT INTO votes(id,election_id) VALUES(7,999)");
  // Position p1 and candidate a1 do exist in this election; only the ballot, number 7 of election
  // 999, makes the choice foreign. Filtering by position would let it through.
  Exec("INSERT INTO vote_choices(vote_id,position_id,candidate_id) VALUES(7,'p1','a1')");
  // Three ways for a time to be missing: text that is no date, empty text and NULL. Each must read
  // as absent and none may make the load fail.
  Exec("UPDATE elections SET opened_at='ayer', closed_at='', roll_imported_at=NULL");
  auto election = store().Get();
  ASSERT_TRUE(election.has_value());
  EXPECT_EQ(election->Positions.size(), 2u);
  EXPECT_EQ(election->Positions[0].Candidates.size(), 2u);
  ASSERT_EQ(election->Votes.size(), 1u);
  EXPECT_TRUE(election->Votes[0].Choices.empty());
  EXPECT_FALSE(election->Milestones.OpenedAt || election->Milestones.ClosedAt ||
               election->Milestones.RollImportedAt);
}

TEST_F(LoadsTest, PartialLoadsGiveExactlyWhatTheWholeLoadGives) {
  SetUpElection(/*open=*/true);
  // Gives one candidate a photo, so that a load leaving photos out would differ in the dump.
  Exec("UPDATE candidates SET photo='data:image/jpeg;base64,AAAA' WHERE id='a1'");
  ASSERT_TRUE(store().SetOpen(false).ok());  // courses can be set only while closed
  ASSERT_TRUE(store().SetCourses({{"10", "A"}}).ok());
  ASSERT_TRUE(store().SetOpen(true).ok());
  // The vote comes last because a stored ballot would lock the courses set above. It also leaves
  // one student marked, so the marks compared below are not all alike.
  ASSERT_TRUE(store().MarkAndVote(Gina(), {{"p2", "g11"}}).ok());
  auto whole = store().Get();
  ASSERT_TRUE(whole.has_value());

  auto ballot = store().GetBallot();
  ASSERT_TRUE(ballot.has_value());
  EXPECT_EQ(ballot->Title, whole->Title);
  EXPECT_EQ(ballot->Open, whole->Open);
  // The dump covers the nested candidates too, with their order and photos.
  EXPECT_EQ(election::ListToJson(ballot->Positions).dump(),
            election::ListToJson(whole->Positions).dump());

  uint64_t roll_generation = 0;
  auto roll = store().GetRoll(&roll_generation);
  ASSERT_TRUE(roll.has_value());
  EXPECT_EQ(election::ListToJson(*roll).dump(), election::ListToJson(whole->Roll).dump());
  auto marks = store().GetRollMarks();
  ASSERT_TRUE(marks.has_value());
  // The marks are bare booleans in roll order, without ids. Equal generations are what lets a
  // caller pair them by index with a roll loaded earlier.
  EXPECT_EQ(marks->Generation, roll_generation);
  std::vector<bool> voted;
  for (const election::Student& student : whole->Roll) voted.push_back(student.HasVoted);
  EXPECT_EQ(marks->HasVoted, voted);

  // Looks every student up alone, so that each one is compared, the marked one included.
  for (const election::Student& student : whole->Roll) {
    auto one = store().GetStudent(student.ID);
    ASSERT_TRUE(one.has_value()) << student.Name;
    EXPECT_EQ(election::ToJson(*one).dump(), election::ToJson(student).dump());
  }
  EXPECT_FALSE(store().GetStudent("0000000000000000").has_value());

  auto roll_and_courses = store().GetRollAndCourses();
  ASSERT_TRUE(roll_and_courses.has_value());
  EXPECT_EQ(election::ListToJson(roll_and_courses->Roll).dump(),
            election::ListToJson(whole->Roll).dump());
  EXPECT_EQ(election::ListToJson(roll_and_courses->Courses).dump(),
            election::ListToJson(whole->Courses).dump());
  EXPECT_EQ(election::ValidateRollAgainstCatalog(*roll_and_courses),
            election::ValidateRollAgainstCatalog(*whole));
  // The catalogue holds only 10 A, so the 11 B found on the roll is reported. Checking the value
  // itself keeps the comparison above from passing on two empty lists.
  EXPECT_EQ(election::ValidateRollAgainstCatalog(*whole), (std::vector<std::string>{"11 B"}));

  auto without_ballots = store().GetWithoutBallots();
  ASSERT_TRUE(without_ballots.has_value());
  EXPECT_TRUE(without_ballots->Votes.empty());
  // Ballots are the one permitted difference, so they are removed here and everything else must
  // match.
  whole->Votes.clear();
  EXPECT_EQ(election::ToJson(*without_ballots).dump(), election::ToJson(*whole).dump());

  auto header = store().GetBallotHeader();
  ASSERT_TRUE(header.has_value());
  // The header carries the ballot's generation but no positions, so a reader can learn whether its
  // copy is current without loading the candidates.
  EXPECT_EQ(header->Generation, ballot->Generation);
  EXPECT_TRUE(header->Positions.empty());
  ASSERT_TRUE(store().SetOpen(false).ok());
  EXPECT_EQ(store().GetBallotHeader()->Generation, ballot->Generation);  // opening keeps it
}

// The counted load reads the ballots row by row into a box: the count and
// the ballot texts must be those of the whole load, blank and empty ballots
// and a stray candidate id included.
TEST_F(LoadsTest, CountedLoadCountsWhatTheWholeLoadHolds) {
  SetUpElection(/*open=*/true);
  Exec("UPDATE candidates SET photo='data:image/jpeg;base64,AAAA' WHERE id='a1'");
  // The three votes differ in kind: one leaves p2 blank explicitly, the next chooses nothing at
  // all and the last answers only p2.
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}, {"p2", ""}}).ok());
  ASSERT_TRUE(store().MarkAndVote(Fabio(), {}).ok());
  ASSERT_TRUE(store().MarkAndVote(Gina(), {{"p2", "g11"}}).ok());
  // A fourth ballot, put in by SQL so that it can name a candidate that does not exist. With the
  // three votes above it makes the count of 4.
  Exec("INSERT INTO votes(id,election_id) SELECT 4242, id FROM elections");
  Exec("INSERT INTO vote_choices(vote_id,position_id,candidate_id) VALUES(4242,'p1','nadie')");
  ASSERT_TRUE(store().SetOpen(false).ok());
  auto whole = store().Get();
  auto counted = store().GetCounted();
  ASSERT_TRUE(whole.has_value() && counted.has_value());

  EXPECT_TRUE(counted->Election.Votes.empty());
  EXPECT_EQ(counted->Ballots.Ballots(), 4);
  election::BallotBox expected = election::BoxOf(whole->Votes);
  // Sorted texts make the comparison independent of the order in which the rows were read.
  EXPECT_EQ(counted->Ballots.SortedTexts(), expected.SortedTexts());
  EXPECT_EQ(election::ListToJson(election::Results(counted->Election, counted->Ballots)).dump(),
            election::ListToJson(election::Results(*whole)).dump());
  // Everything but the photos and the ballots is as the whole load has it.
  for (election::Position& position : whole->Positions) {
    // The counted load leaves photos out, so the one given to a1 above has to be cleared before
    // the dumps can agree.
    for (election::Candidate& candidate : position.Candidates) candidate.Photo.clear();
  }
  whole->Votes.clear();
  EXPECT_EQ(election::ToJson(counted->Election).dump(), election::ToJson(*whole).dump());
}

TEST_F(LoadsTest, EveryWriteMakesTheDataGenerationGrow) {
  // The order matters, as each step relies on the ones before: votes need the opening, and a new
  // election needs the closing.
  std::vector<std::pair<std::string, std::function<void()>>> writes = {
      {"configuration", [&] { SetUpElection(/*open=*/false); }},
      {"opening", [&] { ASSERT_TRUE(store().SetOpen(true).ok()); }},
      {"vote", [&] { ASSERT_TRUE(store().MarkAndVote(Eva(), {}).ok()); }},
      {"paper mark", [&] { ASSERT_TRUE(store().MarkOnPaper(Fabio()).ok()); }},
      {"closing", [&] { ASSERT_TRUE(store().SetOpen(false).ok()); }},
      {"paper count",
       [&] {
         // One student was marked on paper, and the count gives one paper vote in each of the two
         // positions.
         ASSERT_TRUE(store().SavePaperCount({{"p1", "", "a1", 1}, {"p2", "10", "", 1}}).ok());
       }},
      {"new election", [&] { ASSERT_TRUE(store().CreateElection().ok()); }},
      {"selection", [&] { ASSERT_TRUE(store().SelectElection(1).ok()); }},
  };
  for (const auto& [name, write] : writes) {
    // Taken anew before each write, so a write that fails to raise the number is reported by its
    // own label.
    uint64_t before = store().DataGeneration();
    write();
    EXPECT_GT(store().DataGeneration(), before) << name;
  }
  uint64_t before = store().DataGeneration();
  store().Get();
  store().Participation();
  EXPECT_EQ(store().DataGeneration(), before) << "reads";
}

TEST_F(LoadsTest, AWriteByAnotherProgramMakesBothGenerationsGrow) {
  SetUpElection(/*open=*/false);
  auto generations = [&] {
    return std::make_pair(store().DataGeneration(), store().GetBallotHeader()->Generation);
  };
  auto before = generations();
  // Asking twice gives the same pair, so the growth seen later comes from the write and not from
  // the asking.
  EXPECT_EQ(generations(), before) << "nothing written";

  // This connection goes round the store, which therefore cannot notice the change by counting its
  // own writes.
  auto other = db::Open(folder_.File("pelmora.db"));  // a connection of its own
  ASSERT_TRUE(other.ok()) << other.status().message();
  ASSERT_TRUE(other.value()->Lock().Exec("UPDATE positions SET name='Otro'").ok());
  auto after = generations();
  EXPECT_GT(after.first, before.first);
  EXPECT_GT(after.second, before.second);
  EXPECT_EQ(generations(), after);
  // Noticed by a load alone, without asking for the data generation first.
  ASSERT_TRUE(other.value()->Lock().Exec("UPDATE positions SET name='Otro más'").ok());
  EXPECT_GT(store().GetBallotHeader()->Generation, after.second);
}

TEST_F(LoadsTest, PartialLoadsSeeNoElectionWhereGetSeesNone) {
  EXPECT_FALSE(store().GetCounted().has_value());
  EXPECT_FALSE(store().GetBallot().has_value());
  EXPECT_FALSE(store().GetRoll().has_value());
  EXPECT_FALSE(store().GetRollAndCourses().has_value());
  EXPECT_FALSE(store().GetBallotHeader().has_value());
  EXPECT_FALSE(store().GetWithoutBallots().has_value());
  EXPECT_FALSE(store().GetRollMarks().has_value());
  // An untitled election: only the roll-and-courses load answers.
  ASSERT_TRUE(store().ImportRoll({{"", "10", "A", "Ana"}}).ok());
  EXPECT_FALSE(store().GetBallot().has_value());
  EXPECT_FALSE(store().GetRoll().has_value());
  // The student is in the file and the id is right, but an election without a title counts as none
  // for this load.
  EXPECT_FALSE(store().GetStudent(election::StudentID("10", "A", "Ana")).has_value());
  auto partial = store().GetRollAndCourses();
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->Roll.size(), 1u);
  EXPECT_TRUE(partial->Courses.empty());
}

}  // namespace
}  // namespace pelmora::store::testing
