/*
 * Pins the canonical text that CanonicalText builds from an election and the hex digest that Seal
 * gives for it. The first tests compare literal texts and digests; the later ones alter an
 * election from the fixtures and compare the result with the unaltered one. Two rules run through
 * them: records are sorted before they are written, so their order in memory does not count, and
 * data that is written moves the seal while data left out, such as photos or milestones, does not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "audit/audit.h"
#include "election/fixtures.h"

namespace pelmora::audit {
namespace {

using election::Election;
using election::testing::MakeStudent;
using election::testing::WorkedExample;

TEST(Seal, TheWorkedExampleGivesItsTextAndSeal) {
  const Election election = WorkedExample();
  // The part lines are sorted by these ids, so they are checked first: with other ids the text
  // below could not match.
  ASSERT_EQ(election.Roll[0].ID, "84110bc28c2e0a4c");
  ASSERT_EQ(election.Roll[1].ID, "6b437d43875c23b4");
  ASSERT_EQ(election.Roll[2].ID, "f0804c90933009ce");
  // The fixture stores p2 before p1 and c2 before c1, yet the text has them by id. Ballot lines
  // are sorted too, so the text does not tell in which order they were stored. A blank choice
  // keeps its position with nothing after the equals sign, and a part line ends in 1 once the
  // student has voted.
  EXPECT_EQ(CanonicalText(election),
            "title:Consejo estudiantil\n"
            "pos:p1:Contralor\n"
            "cand:c3:Candidato C\n"
            "pos:p2:Personero\n"
            "cand:c1:Candidato A\n"
            "cand:c2:Candidato B\n"
            "vote:p1=c3,p2=\n"
            "vote:p1=c3,p2=c1\n"
            "part:6b437d43875c23b4:1\n"
            "part:84110bc28c2e0a4c:1\n"
            "part:f0804c90933009ce:0\n");
  EXPECT_EQ(Seal(election), "58d09402fa4326e850647ac90d987c927b33d0564fe101ef2f7f8c4f409a4b44");
}

TEST(Seal, ATitleAloneIsTheDigestOfItsLine) {
  Election election;
  election.Title = "Elección vacía";
  EXPECT_EQ(CanonicalText(election), "title:Elección vacía\n");
  EXPECT_EQ(Seal(election), "39fa0cb692d175ced1625ab3701fc88370efdc132b9086fbc3b73e8c08bf5960");
}

TEST(Seal, FieldsAreWrittenUnescapedAndOrderedByBytes) {
  Election election;
  election.Title = "a:b\nc";
  // Compared as bytes, p precedes pB as its prefix, and pB precedes pb because B is 0x42 and b is
  // 0x62.
  election.Positions = {{"pb", "x", "all", {}}, {"p", "y=,", "all", {}}, {"pB", "z", "all", {}}};
  // A ballot without choices still gives a line, the bare vote:, which sorts ahead of vote:p=c.
  election.Votes = {election::Vote{{{"p", "c"}}}, election::Vote{}};
  EXPECT_EQ(CanonicalText(election),
            "title:a:b\nc\npos:p:y=,\npos:pB:z\npos:pb:x\nvote:\nvote:p=c\n");
}

TEST(Seal, ChangesWithTheCountedDataOnly) {
  struct Case {
    const char* what;
    std::function<void(Election&)> change;
    bool changes_seal;
  };
  const Case cases[] = {
      {"positions reordered",
       [](Election& e) { std::reverse(e.Positions.begin(), e.Positions.end()); }, false},
      {"candidates reordered",
       [](Election& e) {
         // Positions[0] is p2, which has two candidates; p1 has one, so reversing its list would
         // change nothing.
         std::reverse(e.Positions[0].Candidates.begin(), e.Positions[0].Candidates.end());
       },
       false},
      {"ballots reordered", [](Election& e) { std::reverse(e.Votes.begin(), e.Votes.end()); },
       false},
      {"roll reordered", [](Election& e) { std::reverse(e.Roll.begin(), e.Roll.end()); }, false},
      {"photo, grade, course and scope changed",
       [](Election& e) {
         e.Positions[0].Scope = "grade";
         e.Positions[0].Candidates[0].Photo = "data:image/jpeg;base64,AA==";
         e.Positions[0].Candidates[0].Grade = "11";
         e.Positions[0].Candidates[0].Course = "B";
       },
       false},
      {"closed and reopened, catalogue entered",
       [](Election& e) {
         e.Open = !e.Open;
         e.Milestones.OpenedAt = "2026-08-15T09:30:00-05:00";
         e.Milestones.ClosedAt = "2026-08-15T15:00:00-05:00";
         e.Courses = {{"10", "A"}};
       },
       false},
      {"a candidate renamed", [](Election& e) { e.Positions[0].Candidates[0].Name += "."; }, true},
      {"a position renamed", [](Election& e) { e.Positions[1].Name = "Contralora"; }, true},
      {"the title changed", [](Election& e) { e.Title += " 2026"; }, true},
      {"a blank choice dropped from its ballot",
       [](Election& e) { e.Votes[1].Choices.erase("p2"); }, true},
      {"one more voter marked", [](Election& e) { e.Roll[2].HasVoted = true; }, true},
      {"a ballot repeated", [](Election& e) { e.Votes.push_back(e.Votes[0]); }, true},
      {"a student added",
       [](Election& e) { e.Roll.push_back(MakeStudent("11", "B", "Estudiante Cuatro", false)); },
       true},
  };
  const std::string original = Seal(WorkedExample());
  for (const Case& c : cases) {
    // A new example for each row keeps one change from carrying over into the next.
    Election election = WorkedExample();
    c.change(election);
    EXPECT_EQ(Seal(election) != original, c.changes_seal) << c.what;
  }
}

// Paper votes add their lines after every other line, and only when there
// are any: the paper voters by id, then the count's rows by position, grade
// and candidate.
TEST(Seal, PaperVotesAddTheirLinesAtTheEnd) {
  const Election election = election::testing::PaperExample();
  const std::string text = CanonicalText(election);
  const std::string part_lines_end = "part:" + election.Roll[5].ID;  // no paper voter
  std::vector<std::string> paper_ids;
  for (const election::Student& student : election.Roll) {
    if (student.OnPaper) paper_ids.push_back(student.ID);
  }
  std::sort(paper_ids.begin(), paper_ids.end());
  std::string tail;
  for (const std::string& id : paper_ids) tail += "paperpart:" + id + "\n";
  // A row reads position, grade, candidate and count: paper:r:6:r6=1 is one vote for r6 at
  // position r in grade 6. An empty candidate sorts first within its group.
  tail +=
      "paper:p::=1\npaper:p::a=2\npaper:p::b=1\n"
      "paper:r:6:=1\npaper:r:6:r6=1\npaper:r:7:r7=1\n";
  // With a shorter text the unsigned subtraction below would wrap around and substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  Election without = election;
  // HasVoted stays as it was, so the part lines do not change and cutting the tail off the
  // original must give the same text.
  for (election::Student& student : without.Roll) student.OnPaper = false;
  without.PaperCounts.clear();
  EXPECT_EQ(CanonicalText(without), text.substr(0, text.size() - tail.size()));
}

TEST(Seal, ChangesWithAPaperMarkOrAChangedPaperCount) {
  const Election election = election::testing::PaperExample();
  const std::string original = Seal(election);
  Election marked = election;
  marked.Roll[5].HasVoted = marked.Roll[5].OnPaper = true;
  EXPECT_NE(Seal(marked), original);
  Election recounted = election;
  recounted.PaperCounts[0].Count = 1;
  recounted.PaperCounts[1].Count = 2;
  EXPECT_NE(Seal(recounted), original);
  Election reordered = election;
  std::reverse(reordered.PaperCounts.begin(), reordered.PaperCounts.end());
  EXPECT_EQ(Seal(reordered), original);
}

TEST(Seal, LeavesTheElectionAsItWas) {
  const Election election = WorkedExample();
  Election copy = election;
  Seal(copy);
  // Had Seal sorted in place, p1 and c1 would stand first here, and the roll would start with
  // 6b437d43875c23b4.
  EXPECT_EQ(copy.Positions[0].ID, "p2");
  EXPECT_EQ(copy.Positions[0].Candidates[0].ID, "c2");
  EXPECT_EQ(copy.Roll[0].ID, election.Roll[0].ID);
}

}  // namespace
}  // namespace pelmora::audit
