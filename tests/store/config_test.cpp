/*
 * Writes the configuration (basics, courses and roll) and reads it back through the store's loads
 * and through plain SQL. The tests settle which election a write lands in, how its values are
 * normalised and that a failed write leaves the earlier configuration whole. They also fix when
 * writes are refused: while voting is open, and afterwards once a student has voted, on screen or
 * on paper.
 */
#include <gtest/gtest.h>

#include "store/store.h"
#include "store_fixture.h"

namespace pelmora::store::testing {
namespace {

using ConfigTest = StoreTest;
using election::Position;

TEST_F(ConfigTest, TheFirstWriteOnAFreshFileCreatesAnUntitledActiveElection) {
  // No election exists yet, so this write has to create one and make it the active one.
  ASSERT_TRUE(store().SetCourses({{"10", "A"}, {"10", "B"}}).ok());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM elections"), 1);
  EXPECT_EQ(Int("SELECT v FROM meta WHERE k='active_election_id'"),
            Int("SELECT id FROM elections"));
  // With no title the election stays hidden from the listing and from Get, while GetRollAndCourses
  // still answers.
  EXPECT_FALSE(store().ListElections().has_value());
  EXPECT_FALSE(store().Get().has_value());
  auto partial = store().GetRollAndCourses();
  ASSERT_TRUE(partial.has_value());
  ASSERT_EQ(partial->Courses.size(), 2u);
  EXPECT_EQ(partial->Courses[1].Name, "B");
}

TEST_F(ConfigTest, ScopeIsSavedAsGradeOnlyForTheExactWord) {
  // Another case, an empty scope and a leading space all fall back to "all": the word is neither
  // trimmed nor case-folded before it is compared.
  std::vector<Position> positions = {{"p1", "Uno", "grade", {}},
                                     {"p2", "Dos", "Grade", {}},
                                     {"p3", "Tres", "", {}},
                                     {"p4", "Cuatro", " grade", {}}};
  ASSERT_TRUE(store().SetBasics("Consejo", positions).ok());
  auto election = store().Get();
  ASSERT_TRUE(election.has_value());
  ASSERT_EQ(election->Positions.size(), 4u);
  EXPECT_EQ(election->Positions[0].Scope, "grade");
  for (int i = 1; i < 4; ++i) EXPECT_EQ(election->Positions[i].Scope, "all") << i;
}

TEST_F(ConfigTest, ListsComeBackInTheOrderSaved) {
  // The ids run against alphabetical order (p2 before p1, c before a), so a load that sorted by id
  // would fail here.
  std::vector<Position> positions = {
      {"p2", "Segundo", "all", {{"c", "C", "", "", ""}, {"a", "A", "", "", ""}}},
      {"p1", "Primero", "all", {{"b", "B", "", "", ""}}},
  };
  ASSERT_TRUE(store().SetBasics("Orden", positions).ok());
  ASSERT_TRUE(store().SetCourses({{"11", "B"}, {"10", "A"}}).ok());
  auto election = store().Get();
  ASSERT_TRUE(election.has_value());
  EXPECT_EQ(election->Positions[0].ID, "p2");
  EXPECT_EQ(election->Positions[0].Candidates[0].ID, "c");
  EXPECT_EQ(election->Positions[0].Candidates[1].ID, "a");
  EXPECT_EQ(election->Positions[1].ID, "p1");
  EXPECT_EQ(election->Courses[0].Grade, "11");
}

TEST_F(ConfigTest, ConfigurationIsLockedWhileOpenAndForGoodOnceABallotExists) {
  SetUpElection(/*open=*/true);
  // Each write would empty or rename something if it got through, so the title, the 3 students and
  // the 2 positions show that a refusal changes nothing.
  auto expectLocked = [&] {
    EXPECT_TRUE(store().SetBasics("Nuevo", {}).Is(ErrConfigLocked));
    EXPECT_TRUE(store().SetCourses({}).Is(ErrConfigLocked));
    EXPECT_TRUE(store().ImportRoll({}).Is(ErrConfigLocked));
    EXPECT_EQ(Text("SELECT title FROM elections"), "Personero");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM students"), 3);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM positions"), 2);
  };
  expectLocked();
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  ASSERT_TRUE(store().SetOpen(false).ok());
  // Voting is closed by now, so it is the single ballot that keeps the lock.
  expectLocked();
  EXPECT_EQ(Ballots(), 1);
}

// A vote on paper is a vote: once a student is marked as voting on paper,
// the configuration stays as it was, and so does the mark.
TEST_F(ConfigTest, ConfigurationIsLockedForGoodOnceAStudentVotedOnPaper) {
  SetUpElection(/*open=*/true);
  // No ballot is cast in this test, so the lock after closing can only come from the paper mark.
  ASSERT_TRUE(store().MarkOnPaper(Eva()).ok());
  ASSERT_TRUE(store().SetOpen(false).ok());
  EXPECT_TRUE(store().SetBasics("Nuevo", {}).Is(ErrConfigLocked));
  EXPECT_TRUE(store().SetCourses({}).Is(ErrConfigLocked));
  EXPECT_TRUE(store().ImportRoll({}).Is(ErrConfigLocked));
  EXPECT_EQ(Text("SELECT title FROM elections"), "Personero");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM students WHERE has_voted=1 AND on_paper=1"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM positions"), 2);
}

TEST_F(ConfigTest, SavingPositionsAfterAnOpeningWithoutBallotsClearsTheMilestones) {
  SetUpElection(/*open=*/true);
  ASSERT_TRUE(store().SetOpen(false).ok());
  auto before = store().Get();
  // Both times must be present first, or their absence after the save would prove nothing.
  ASSERT_TRUE(before->Milestones.OpenedAt && before->Milestones.ClosedAt);
  // With no vote recorded the save is allowed, and the times of the earlier opening and closing
  // go, because they belong to a configuration that no longer exists.
  ASSERT_TRUE(store().SetBasics("Personero 2", {}).ok());
  auto after = store().Get();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->Milestones.OpenedAt.has_value());
  EXPECT_FALSE(after->Milestones.ClosedAt.has_value());
  // SetBasics replaces the positions and not the roll, so the import time stays.
  EXPECT_TRUE(after->Milestones.RollImportedAt.has_value());
  EXPECT_TRUE(after->Positions.empty());
  // Candidates go with the positions they belonged to, leaving no orphan rows.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM candidates"), 0);
}

TEST_F(ConfigTest, ADuplicateIdentifierRollsBackAndKeepsThePreviousConfiguration) {
  SetUpElection(/*open=*/false);
  // The clash appears only at the second candidate "x", so whatever the save wrote before it, the
  // new title included, has to be undone too.
  std::vector<Position> clash = {{"n1", "Nuevo", "all", {{"x", "X", "", "", ""}}},
                                 {"n2", "Otro", "all", {{"x", "Y", "", "", ""}}}};
  Status status = store().SetBasics("Cambiado", clash);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "UNIQUE constraint failed: candidates.id");
  auto election = store().Get();
  ASSERT_TRUE(election.has_value());
  EXPECT_EQ(election->Title, "Personero");
  ASSERT_EQ(election->Positions.size(), 2u);
  EXPECT_EQ(election->Positions[1].Candidates.size(), 2u);
}

TEST_F(ConfigTest, IdentifiersAreUniqueAcrossElections) {
  SetUpElection(/*open=*/false);
  ASSERT_TRUE(store().CreateElection().ok());
  // "p1" already belongs to the first election. The key covers the whole file, so a new election
  // cannot reuse it even though its own list is empty.
  Status status = store().SetBasics("Otra", {{"p1", "Repetido", "all", {}}});
  EXPECT_EQ(status.message(), "UNIQUE constraint failed: positions.id");
  // The untitled election made by CreateElection stays, still untitled.
  EXPECT_FALSE(store().Get().has_value());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM elections"), 2);
}

TEST_F(ConfigTest, ImportRollNormalisesReplacesAndStampsTheImport) {
  ASSERT_TRUE(store().SetBasics("Consejo", {}).ok());
  // Four rows become two. The second is the first student again, differing in case and outer
  // spaces, and the third has a blank name. The id "x" and the voted flag of the first row are
  // ignored: the id is computed and the mark starts unset.
  ASSERT_TRUE(store()
                  .ImportRoll({{"x", " 10 ", "A", "Ana Díaz", true},
                               {"", "10", "A", "ANA DÍAZ ", false},
                               {"", "10", "A", "   ", false},
                               {"", "11", "B", "Luis", false}})
                  .ok());
  auto roll = store().GetRoll();
  ASSERT_TRUE(roll.has_value());
  ASSERT_EQ(roll->size(), 2u);
  EXPECT_EQ((*roll)[0].ID, election::StudentID("10", "A", "Ana Díaz"));
  EXPECT_EQ((*roll)[0].Grade, "10");
  EXPECT_FALSE((*roll)[0].HasVoted);
  EXPECT_EQ((*roll)[1].Name, "Luis");
  // The order is numbered over the rows kept, giving 0 and 1 and not the input positions 0 and 3.
  EXPECT_EQ(Ints("SELECT ord FROM students ORDER BY ord"), (std::vector<int64_t>{0, 1}));

  // A roll with only a blank name is a valid import that empties the list. The import time stays
  // set, which tells an empty roll from one never imported.
  ASSERT_TRUE(store().ImportRoll({{"", "", "", "   ", false}}).ok());
  auto empty = store().Get();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->Roll.empty());
  EXPECT_TRUE(empty->Milestones.RollImportedAt.has_value());
}

}  // namespace
}  // namespace pelmora::store::testing
