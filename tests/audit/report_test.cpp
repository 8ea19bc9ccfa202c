/*
 * Checks the audit report by building small elections in memory, passing each to Compute and
 * comparing the Report's fields or its JSON with figures worked out by hand. Two kinds of
 * cross-check run through the tests: voters marked on the roll against ballots, and each
 * position's sum of choices and blanks against ballots. Paper votes add to both sides and bring
 * checks of their own. JSON is compared as exact text, so key order, null lists and left-out keys
 * are part of what is fixed here.
 */
#include <gtest/gtest.h>

#include "audit/audit.h"
#include "election/fixtures.h"

namespace pelmora::audit {
namespace {

using election::Election;
using election::Position;
using election::Vote;
using election::testing::MakeCandidate;
using election::testing::MakeStudent;
using election::testing::WorkedExample;

// The figures can be followed by hand: 3 on the roll less 2 voters leaves 1 abstention, and
// Personero's 1 + 0 votes and 1 blank make 2, the number of ballots. No paper key appears, since
// this election has no paper votes.
TEST(Compute, TheWorkedExampleReportsEveryFigure) {
  Election election = WorkedExample();
  election.Milestones.ClosedAt = "2026-08-15T15:00:00-05:00";
  const Report report = Compute(election);
  EXPECT_EQ(ToJson(report).dump(),
            R"({"title":"Consejo estudiantil","rollTotal":3,"voters":2,"votesEmitted":2,)"
            R"("abstention":1,"votersMatch":true,"byCourse":[)"
            R"({"grade":"10","course":"A","voted":1,"total":1},)"
            R"({"grade":"11","course":"B","voted":1,"total":2}],"positions":[)"
            R"({"name":"Personero","scope":"all","candidates":[{"name":"Candidato A","count":1},)"
            R"({"name":"Candidato B","count":0}],"blank":1,"sum":2,"matches":true},)"
            R"({"name":"Contralor","scope":"all","candidates":[{"name":"Candidato C","count":2}],)"
            R"("blank":0,"sum":2,"matches":true}],)"
            R"("milestones":{"closedAt":"2026-08-15T15:00:00-05:00"},)"
            R"("seal":"58d09402fa4326e850647ac90d987c927b33d0564fe101ef2f7f8c4f409a4b44",)"
            R"("secretOk":true})");
}

// With nothing to count, 0 voters still match 0 ballots. Empty lists come out as null rather than
// [], and a milestone that was never set is left out, so a reader of the JSON must accept both.
TEST(Compute, AnEmptyElectionMatchesWithNullLists) {
  Election election;
  election.Title = "Vacía";
  const std::string json = ToJson(Compute(election)).dump();
  EXPECT_NE(json.find(R"("votesEmitted":0,"abstention":0,"votersMatch":true,)"
                      R"("byCourse":null,"positions":null,"milestones":{})"),
            std::string::npos)
      << json;
}

// A roll of `students` in 10 A of whom `marked` have voted, `ballots` ballots
// all choosing candidate "a" of position "p".
Election Turnout(int students, int marked, int ballots) {
  Election election;
  election.Positions = {Position{"p", "Personero", "all", {MakeCandidate("a", "Ana")}}};
  for (int i = 0; i < students; ++i) {
    election.Roll.push_back(MakeStudent("10", "A", "Estudiante " + std::to_string(i), i < marked));
  }
  // The number of ballots doesn't depend on how many students are marked, which lets a test make
  // the two disagree.
  election.Votes.assign(ballots, Vote{{{"p", "a"}}});
  return election;
}

TEST(Compute, ComparesVotersWithBallotsAndEachPositionWithBallots) {
  const Report matching = Compute(Turnout(30, 28, 28));
  EXPECT_EQ(matching.Abstention, 2);
  EXPECT_TRUE(matching.VotersMatch);

  // One ballot fewer than the 28 marks breaks only the voters' check. The position is compared
  // with the 27 ballots, not with the marks, so its sum of 27 still matches.
  const Report short_one = Compute(Turnout(30, 28, 27));
  EXPECT_FALSE(short_one.VotersMatch);
  ASSERT_EQ(short_one.Positions.size(), 1u);
  EXPECT_EQ(short_one.Positions[0].Sum, 27);
  EXPECT_TRUE(short_one.Positions[0].Matches);
}

TEST(Compute, AForeignCandidateIdBreaksOnlyItsPosition) {
  Election election;
  election.Positions = {
      Position{"p", "Personero", "all", {MakeCandidate("a", "Ana")}},
      Position{"g",
               "Representante",
               "grade",
               {MakeCandidate("x", "Xime", "10"), MakeCandidate("y", "Yeni", "11")}}};
  // A blank can come about in two ways: the third ballot has no entry for "p" and an empty choice
  // for "g", and each counts as a blank for its position.
  election.Votes = {Vote{{{"p", "a"}, {"g", "x"}}}, Vote{{{"p", "zz"}, {"g", "y"}}},
                    Vote{{{"g", ""}}}};
  const Report report = Compute(election);
  ASSERT_EQ(report.Positions.size(), 2u);
  EXPECT_EQ(report.Positions[0].Sum, 2);  // one for Ana, one blank; "zz" counts nowhere
  EXPECT_FALSE(report.Positions[0].Matches);
  EXPECT_EQ(report.Positions[1].Sum, 3);  // both grade groups plus one blank
  EXPECT_TRUE(report.Positions[1].Matches);
  // A position voted by grade lists its candidates under groups and leaves its own list null.
  EXPECT_EQ(ToJson(report.Positions[1]).dump(),
            R"({"name":"Representante","scope":"grade","candidates":null,"groups":[)"
            R"({"grade":"10","candidates":[{"name":"Xime","grade":"10","count":1}]},)"
            R"({"grade":"11","candidates":[{"name":"Yeni","grade":"11","count":1}]}],)"
            R"("blank":1,"sum":3,"matches":true})");
}

TEST(Compute, PaperVotersAndThePaperCountEnterTheCrossChecks) {
  Election election = election::testing::PaperExample();
  const Report report = Compute(election);
  EXPECT_EQ(report.Voters, 5);
  EXPECT_EQ(report.VotesEmitted, 1);
  EXPECT_EQ(report.PaperVotes, 4);
  EXPECT_TRUE(report.VotersMatch);  // 1 ballot in the booths and 4 on paper
  const std::string json = ToJson(report).dump();
  EXPECT_NE(json.find(R"("voters":5,"votesEmitted":1,"paperVotes":4,"paperCounted":true,)"
                      R"("abstention":1,"votersMatch":true,)"),
            std::string::npos)
      << json;
  ASSERT_EQ(report.Positions.size(), 2u);
  // Each count includes its paper part: Sara's 2 are one booth ballot and one on paper. So 2 + 1 +
  // 2 blanks make 5, and the paper share, 1 + 1 + 2, makes the 4 paper votes.
  EXPECT_EQ(ToJson(report.Positions[1]).dump(),
            R"({"name":"Representante","scope":"grade","candidates":null,"groups":[)"
            R"({"grade":"6","candidates":[{"name":"Sara","grade":"6","count":2,"paper":1}]},)"
            R"({"grade":"7","candidates":[{"name":"Tomás","grade":"7","count":1,"paper":1}]}],)"
            R"("blank":2,"paperBlank":2,"sum":5,"paperSum":4,"matches":true,)"
            R"("paperMatches":true})");

  // A grade's count moved to another grade keeps the position's paper sum
  // but not its groups; a count never typed matches nowhere.
  election.PaperCounts[3] = {"r", "7", "r7", 1};
  election.PaperCounts[5] = {"r", "7", "", 1};
  const Report moved = Compute(election);
  EXPECT_FALSE(moved.Positions[1].Matches);
  EXPECT_FALSE(*moved.Positions[1].PaperMatches);
  EXPECT_TRUE(moved.Positions[0].Matches);
  // The paper voters stay on the roll while their counts go. Voters and votes therefore still
  // agree, but each position is left with the single booth ballot against 5 votes.
  election.PaperCounts.clear();
  const Report uncounted = Compute(election);
  EXPECT_FALSE(uncounted.PaperCounted);
  EXPECT_TRUE(uncounted.VotersMatch);
  EXPECT_FALSE(uncounted.Positions[0].Matches);
  // With paper voters but no counts, the paper sum is present and 0, not absent.
  EXPECT_EQ(*uncounted.Positions[0].PaperSum, 0);
}

// Courses "a" and "A" stay separate rows, and a row takes its place from its first student on the
// roll. Ana puts "a" first, where sorting by character code would put "A" first.
TEST(Compute, TurnoutRowsFollowExactGradeAndCourseInRollOrder) {
  Election election;
  election.Courses = {{"9", "Z"}};  // a catalogue course without students is not listed
  election.Roll = {MakeStudent("10", "a", "Ana", true), MakeStudent("10", "A", "Beto", false),
                   MakeStudent("10", "a", "Caro", true), MakeStudent("10", "A", "Dani", true)};
  const Report report = Compute(election);
  ASSERT_EQ(report.ByCourse.size(), 2u);
  EXPECT_EQ(ToJson(report.ByCourse[0]).dump(),
            R"({"grade":"10","course":"a","voted":2,"total":2})");
  EXPECT_EQ(ToJson(report.ByCourse[1]).dump(),
            R"({"grade":"10","course":"A","voted":1,"total":2})");
}

}  // namespace
}  // namespace pelmora::audit
