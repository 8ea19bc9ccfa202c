/*
 * Checks rules that the election model applies to data in memory, with no database or JSON
 * involved. They cover the meaning of a scope word, the difference between voters and ballots, the
 * conditions for opening and the photos a candidate may have. The last two run as tables of cases,
 * and the refusal reasons are compared as exact Spanish text.
 */
#include "election/model.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace pelmora::election {
namespace {

using testing::MakeCandidate;
using testing::MakeStudent;

TEST(ScopeOf, OnlyTheExactLowerCaseWordMeansGrade) {
  EXPECT_EQ(scopeOf("grade"), "grade");
  // Other spellings, including stray spaces and capitals, fall back to "all"; nothing is trimmed
  // or folded first.
  for (const char* other : {"all", "", "Grade", "GRADE", " grade", "grade ", "curso"}) {
    EXPECT_EQ(scopeOf(other), "all") << other;
  }
}

TEST(ElectionCounts, VotersCountsMarkedStudentsWhateverTheBallots) {
  Election election;
  election.Roll = {MakeStudent("10", "A", "Ana", true), MakeStudent("10", "A", "Beto", false),
                   MakeStudent("10", "A", "Caro", true)};
  // Two students are marked but there are four ballots. Voters() follows the roll and TotalVotes()
  // the ballots, and neither is corrected to match the other.
  election.Votes = {Vote{}, Vote{}, Vote{}, Vote{}};
  EXPECT_EQ(election.Voters(), 2);
  EXPECT_EQ(election.TotalVotes(), 4);
}

TEST(CanOpen, GivesTheFirstFailingReasonInOrder) {
  const Position with_candidate{"p1", "Personero", "all", {MakeCandidate("c1", "Ana")}};
  const Student student = MakeStudent("10", "A", "Ana", false);
  struct Case {
    const char* what;
    std::vector<Position> positions;
    std::vector<Student> roll;
    bool allowed;
    std::string reason;
  };
  // The order of checks is: some position exists, each position has a candidate, then the roll is
  // not empty. With both Contralor and Tesorero empty, the reason names Contralor, the earlier in
  // the list.
  const Case cases[] = {
      {"nothing at all", {}, {}, false, "necesitas al menos un cargo con un candidato"},
      {"roll but no positions",
       {},
       {student},
       false,
       "necesitas al menos un cargo con un candidato"},
      {"second and third positions empty",
       {with_candidate, Position{"p2", "Contralor", "all", {}}, Position{"p3", "Tesorero", "", {}}},
       {student},
       false,
       "el cargo \"Contralor\" no tiene candidatos"},
      {"empty position checked before the roll",
       {Position{"p2", "Contralor", "all", {}}},
       {},
       false,
       "el cargo \"Contralor\" no tiene candidatos"},
      {"no roll", {with_candidate}, {}, false, "necesitas cargar el padrón de estudiantes"},
      {"ready", {with_candidate}, {student}, true, ""},
  };
  for (const Case& c : cases) {
    Election election;
    election.Positions = c.positions;
    election.Roll = c.roll;
    const auto [allowed, reason] = election.CanOpen();
    EXPECT_EQ(allowed, c.allowed) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

TEST(PhotoAllowed, TakesOnlyEmptyOrSmallBase64ImagesOfThreeTypes) {
  const std::string prefix = "data:image/jpeg;base64,";
  // Rounds the room left after the prefix down to whole base64 groups of four: with 10 bytes left,
  // 10 / 4 * 4 gives 8. At most 3 bytes stay unused, so adding "AAAA" must exceed the limit.
  const std::string largest = prefix + std::string((kMaxPhotoBytes - prefix.size()) / 4 * 4, 'A');
  // The refused photos include an empty payload, "/9j" with three characters instead of a full
  // group of four, and "4A=A" with padding before the last character.
  const struct {
    std::string photo;
    bool allowed;
  } cases[] = {
      {"", true},
      {"data:image/jpeg;base64,/9j/4A==", true},
      {"data:image/png;base64,iVBORw0KGgo=", true},
      {"data:image/webp;base64,UklGRg==", true},
      {largest, true},
      {largest + "AAAA", false},
      {"data:image/gif;base64,R0lGOD==", false},
      {"data:image/jpeg,/9j/4A==", false},
      {"DATA:IMAGE/JPEG;BASE64,/9j/4A==", false},
      {"data:image/jpeg;base64,", false},
      {"data:image/jpeg;base64,/9j", false},
      {"data:image/jpeg;base64,/9j/4A=A", false},
      {"data:image/jpeg;base64,/9j/\"><script>", false},
      {"http://example.org/a.jpg", false},
      {" data:image/jpeg;base64,/9j/4A==", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhotoAllowed(c.photo), c.allowed) << c.photo.substr(0, 60);
  }
}

}  // namespace
}  // namespace pelmora::election
