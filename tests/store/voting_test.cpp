/*
 * Checks the path of a ballot through the store, from opening the vote to the stored choices and
 * the turnout. A successful MarkAndVote marks the student and writes the ballot together; a
 * refused or failed one must leave neither, which the tests confirm by counting rows with direct
 * SQL. Ballots are accepted only while voting is open, from students on the roll who have not
 * voted yet, and only for positions and candidates offered to them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "store/store.h"
#include "store_fixture.h"

namespace pelmora::store::testing {
namespace {

using VotingTest = StoreTest;
using Choices = std::map<std::string, std::string>;

TEST_F(VotingTest, AnElectionWalksThroughItsWholeLife) {
  // Untitled: configuration works, opening and loading see no election.
  ASSERT_TRUE(store().SetCourses({{"10", "A"}}).ok());
  // Setting the courses does not yet give an election that can be opened; that takes the title
  // from SetBasics.
  EXPECT_TRUE(store().SetOpen(true).Is(ErrNoElection));
  EXPECT_FALSE(store().Get().has_value());

  // Being configured.
  SetUpElection(/*open=*/false);
  EXPECT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).Is(ErrVotingClosed));
  EXPECT_EQ(Marks(), 0);
  EXPECT_EQ(Ballots(), 0);

  // Open.
  ASSERT_TRUE(store().SetOpen(true).ok());
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}, {"p2", "g10"}}).ok());
  // An empty candidate is a blank vote for that position and is kept as a choice, as the loaded
  // ballots show below.
  ASSERT_TRUE(store().MarkAndVote(Gina(), {{"p1", ""}, {"p2", "g11"}}).ok());
  EXPECT_TRUE(store().SetBasics("Cambio", {}).Is(ErrConfigLocked));

  // Closed with ballots.
  ASSERT_TRUE(store().SetOpen(false).ok());
  Status late = store().MarkAndVote(Fabio(), {});
  EXPECT_TRUE(late.Is(ErrVotingClosed));
  EXPECT_EQ(late.message(), "la votación está cerrada");
  auto closed = store().Get();
  ASSERT_TRUE(closed.has_value());
  EXPECT_FALSE(closed->Open);
  EXPECT_EQ(closed->TotalVotes(), 2);
  EXPECT_EQ(closed->Voters(), 2);
  std::vector<Choices> ballots;
  for (const auto& vote : closed->Votes) ballots.push_back(vote.Choices);
  // The order of the loaded ballots says nothing about who voted first, so both sides are sorted.
  // Maps compare entry by entry, which puts the ballot with p1 blank before the one with p1 on a1.
  std::sort(ballots.begin(), ballots.end());
  EXPECT_EQ(ballots,
            (std::vector<Choices>{{{"p1", ""}, {"p2", "g11"}}, {{"p1", "a1"}, {"p2", "g10"}}}));

  // Opened again.
  ASSERT_TRUE(store().SetOpen(true).ok());
  // Fabio, refused while the vote was closed, can still vote now because the refusal left him
  // unmarked. The two earlier ballots survive the reopening, hence 3.
  ASSERT_TRUE(store().MarkAndVote(Fabio(), {}).ok());
  EXPECT_EQ(Ballots(), 3);
}

TEST_F(VotingTest, OpeningAndClosingStampTheirTimes) {
  SetUpElection(/*open=*/false);
  ASSERT_TRUE(store().SetOpen(true).ok());
  ASSERT_TRUE(store().SetOpen(false).ok());
  // A closing time that the run itself could not produce shows whether opening again keeps the
  // stored one or clears or restamps it.
  Exec("UPDATE elections SET closed_at='2020-01-01T08:00:00-05:00'");
  ASSERT_TRUE(store().SetOpen(true).ok());
  auto election = store().Get();
  ASSERT_TRUE(election.has_value());
  EXPECT_TRUE(election->Open);
  EXPECT_EQ(election->Milestones.ClosedAt, "2020-01-01T08:00:00-05:00");
  ASSERT_TRUE(election->Milestones.OpenedAt.has_value());
  EXPECT_EQ(*election->Milestones.OpenedAt, Text("SELECT opened_at FROM elections"));
}

TEST_F(VotingTest, TheSameStudentVotesOnce) {
  SetUpElection(/*open=*/true);
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  Status again = store().MarkAndVote(Eva(), {{"p1", "a2"}});
  EXPECT_TRUE(again.Is(ErrAlreadyVoted));
  EXPECT_EQ(again.message(), "ese estudiante ya votó");
  EXPECT_EQ(Ballots(), 1);
  EXPECT_EQ(Marks(), 1);
  // The first choice stands: the refused second ballot neither replaces a1 with a2 nor adds a row.
  EXPECT_EQ(Text("SELECT candidate_id FROM vote_choices"), "a1");
}

TEST_F(VotingTest, StudentIdsAreComparedExactly) {
  SetUpElection(/*open=*/true);
  std::string upper = Eva();
  // This variant tests something only while the id contains a lower-case letter. Otherwise it
  // would equal Eva's real id and the vote would go through.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  for (const std::string& id : {upper, " " + Eva(), Eva() + " ", std::string()}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(store().MarkAndVote(id, {}).Is(ErrNotOnRoll));
  }
  EXPECT_EQ(Ballots(), 0);
  EXPECT_EQ(Marks(), 0);
}

TEST_F(VotingTest, EmptyAndBlankBallotsAreStoredAsGiven) {
  SetUpElection(/*open=*/true);
  ASSERT_TRUE(store().MarkAndVote(Eva(), {}).ok());
  EXPECT_EQ(Ballots(), 1);
  // A ballot with no choices still counts as a vote: it has a row in votes and none in
  // vote_choices.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vote_choices"), 0);
  ASSERT_TRUE(store().MarkAndVote(Fabio(), {{"p2", ""}}).ok());
  // A blank choice, unlike one left out, is stored as a row with an empty candidate. Fabio's is
  // the only row here, since Eva's ballot added none.
  EXPECT_EQ(Text("SELECT position_id || '=' || candidate_id FROM vote_choices"), "p2=");
  EXPECT_EQ(Marks(), 2);
}

struct InvalidBallotCase {
  const char* name;
  Choices choices;
};

TEST_F(VotingTest, BallotsThatTheElectionDoesNotOfferAreRefusedWithNothingWritten) {
  SetUpElection(/*open=*/true);
  // A position and candidate of another election, to be sure they do not count.
  Exec("INSERT INTO positions(id,election_id,name,scope,ord) VALUES('px',999,'Ajeno','all',0)");
  Exec("INSERT INTO candidates(id,position_id,name,ord) VALUES('cx','px','Ajeno',0)");
  // Each case breaks one link: the position must belong to this election, the candidate to that
  // position, and in a position by grade the candidate must be of the voter's grade. In the last
  // case a1 fits p1 but a2 does not belong to p2, and the whole ballot is refused.
  const InvalidBallotCase cases[] = {
      {"unknown position", {{"p9", ""}}},
      {"position of another election", {{"px", ""}}},
      {"candidate of another election", {{"p1", "cx"}}},
      {"unknown candidate", {{"p1", "zz"}}},
      {"candidate of another position", {{"p1", "g10"}}},
      {"candidate of another grade", {{"p2", "g11"}}},
      {"one bad choice among good ones", {{"p1", "a1"}, {"p2", "a2"}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Reusing Eva works only because a refusal leaves no mark; otherwise the second case would
    // report ErrAlreadyVoted.
    Status status = store().MarkAndVote(Eva(), test.choices);  // Eva is in grade 10
    EXPECT_TRUE(status.Is(ErrInvalidBallot)) << status.message();
    EXPECT_EQ(status.message(),
              "la papeleta no corresponde a esta elección: revisa los cargos y candidatos");
    EXPECT_EQ(Ballots(), 0);
    EXPECT_EQ(Marks(), 0);
  }
  // The same student may then cast a ballot that fits.
  EXPECT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a2"}, {"p2", "g10"}}).ok());
}

TEST_F(VotingTest, AGradePositionAcceptsOnlyTheStudentsOwnGrade) {
  SetUpElection(/*open=*/true);
  EXPECT_TRUE(store().MarkAndVote(Gina(), {{"p2", "g10"}}).Is(ErrInvalidBallot));
  // The refusal one line above did not use up Gina's vote.
  EXPECT_TRUE(store().MarkAndVote(Gina(), {{"p2", "g11"}}).ok());
  // A school-wide position offers every candidate whatever the grade.
  Exec("UPDATE positions SET scope='Grade' WHERE id='p2'");
  // The scope is compared exactly, so "Grade" is not "grade" and p2 now counts as school-wide.
  // That lets Eva of grade 10 choose g11.
  EXPECT_TRUE(store().MarkAndVote(Eva(), {{"p2", "g11"}}).ok());
}

TEST_F(VotingTest, AFailureInTheMiddleOfABallotLeavesNoTrace) {
  SetUpElection(/*open=*/true);
  // The trigger lets the first choice of a ballot in, when the count is 0, and aborts the second,
  // when it is 1. By then part of the ballot has been written. RAISE(ABORT) undoes only the
  // failing statement, so the mark, the vote and the first choice disappear only if the store
  // rolls back the whole transaction.
  Exec(
      "CREATE TRIGGER fail_second_choice BEFORE INSERT ON vote_choices "
      "WHEN (SELECT COUNT(*) FROM vote_choices WHERE vote_id=NEW.vote_id) >= 1 "
      "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
  Status status = store().MarkAndVote(Eva(), {{"p1", "a1"}, {"p2", "g10"}});
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "disco lleno");
  EXPECT_EQ(Marks(), 0);
  EXPECT_EQ(Ballots(), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vote_choices"), 0);
  // The store keeps working: a ballot with one choice goes through.
  EXPECT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  EXPECT_EQ(Marks(), 1);
}

TEST_F(VotingTest, BallotIdsDoNotFollowTheOrderOfCasting) {
  std::vector<election::Student> rows;
  for (int i = 0; i < 50; ++i) rows.push_back({"", "10", "A", "Estudiante " + std::to_string(i)});
  ASSERT_TRUE(store().SetBasics("Secreto", {{"p1", "Uno", "all", {{"a1", "A", "", "", ""}}}}).ok());
  ASSERT_TRUE(store().ImportRoll(rows).ok());
  ASSERT_TRUE(store().SetOpen(true).ok());
  std::vector<election::Student> roll = *store().GetRoll();
  // The ids in the order of casting, as someone beside the booth would pair
  // them: the one new id after each ballot.
  std::vector<int64_t> cast;
  for (const auto& student : roll) {
    ASSERT_TRUE(store().MarkAndVote(student.ID, {{"p1", "a1"}}).ok());
    for (int64_t id : Ints("SELECT id FROM votes")) {
      // Ints returns all ids in no promised order, so the new one is found as the id not yet in
      // cast.
      if (std::find(cast.begin(), cast.end(), id) == cast.end()) cast.push_back(id);
    }
  }
  ASSERT_EQ(cast.size(), 50u);
  // Ids handed out in a rising sequence would fail here. For 50 distinct ids in random order, the
  // chance of being sorted by accident is 1 in 50 factorial.
  EXPECT_FALSE(std::is_sorted(cast.begin(), cast.end()));
  for (int64_t id : cast) EXPECT_GT(id, 0);
  std::vector<int64_t> distinct = cast;
  std::sort(distinct.begin(), distinct.end());
  // std::unique returns the end of the range only when no two neighbours are equal, and after
  // sorting any duplicates would be neighbours.
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // Each ballot has one choice, so 50 joined rows show that the choices are tied to the ids of
  // their ballots.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM votes v JOIN vote_choices c ON c.vote_id=v.id"), 50);
}

TEST_F(VotingTest, ParticipationCountsPerCourseInRollOrder) {
  // Without an election, turnout is empty rather than an error.
  EXPECT_TRUE(store().Participation().ByCourse.empty());
  ASSERT_TRUE(store().SetBasics("Consejo", {{"p1", "Uno", "all", {}}}).ok());
  ASSERT_TRUE(store()
                  .ImportRoll({{"", "3", "B", "Ana"},
                               {"", "3", "A", "Luis"},
                               {"", "3", "B", "Marta"},
                               {"", "3", "A", "Olga"}})
                  .ok());
  ASSERT_TRUE(store().SetOpen(true).ok());
  // An empty ballot counts towards turnout like any other.
  ASSERT_TRUE(store().MarkAndVote(election::StudentID("3", "B", "Marta"), {}).ok());
  Turnout turnout = store().Participation();
  ASSERT_EQ(turnout.ByCourse.size(), 2u);
  // Course B comes before A because Ana of 3 B is first on the roll; sorting by name would reverse
  // them. Marta's vote gives B 1 of 2, A has 0 of 2, and the whole roll 1 of 4.
  EXPECT_EQ(turnout.ByCourse[0].Course, "B");
  EXPECT_EQ(turnout.ByCourse[0].Voted, 1);
  EXPECT_EQ(turnout.ByCourse[0].Total, 2);
  EXPECT_EQ(turnout.ByCourse[1].Course, "A");
  EXPECT_EQ(turnout.ByCourse[1].Voted, 0);
  EXPECT_EQ(turnout.Voted, 1);
  EXPECT_EQ(turnout.Total, 4);
}

}  // namespace
}  // namespace pelmora::store::testing
