/*
 * Checks how votes counted by hand on paper join the booth votes in an election's results, and
 * which hand counts are accepted. The tests start from one example election, change its paper
 * counts or its paper voters, and compare the results or the Spanish message of a refusal. An
 * empty message stands for an accepted count.
 */
#include <gtest/gtest.h>

#include "election/election.h"
#include "election/json.h"
#include "fixtures.h"

namespace pelmora::election {
namespace {

using testing::PaperExample;

// Keeps the positions in the order Results returns them. The first test compares the whole text,
// so the order of the fields matters as much as their values.
std::string ResultsJson(const Election& election) {
  ordered_json list = ordered_json::array();
  for (const PositionResult& result : Results(election)) list.push_back(ToJson(result));
  return list.dump();
}

// Each position accounts for the same five ballots, 3 + 1 + 1 and 2 + 1 + 2, blanks included. Four
// of them are on paper: 2 + 1 + 1 and 1 + 1 + 2.
TEST(PaperResults, EachCandidateCountsBoothsAndPaperWithThePaperPartBeside) {
  // Grade 8's paper voter has no Representante on the tarjetón: a blank
  // there, as a booth's ballot without the position is.
  EXPECT_EQ(ResultsJson(PaperExample()),
            R"([{"name":"Personero","scope":"all","candidates":[)"
            R"({"name":"Ana","count":3,"paper":2},{"name":"Beto","count":1,"paper":1}],)"
            R"("blank":1,"paperBlank":1},)"
            R"({"name":"Representante","scope":"grade","candidates":null,"groups":[)"
            R"({"grade":"6","candidates":[{"name":"Sara","grade":"6","count":2,"paper":1}]},)"
            R"({"grade":"7","candidates":[{"name":"Tomás","grade":"7","count":1,"paper":1}]}],)"
            R"("blank":2,"paperBlank":2}])");
}

TEST(PaperResults, PaperVotesDecideTheOrderAndAnElectionWithoutThemHasNoPaperFields) {
  Election election = PaperExample();
  election.PaperCounts = {{"p", "", "b", 4}};
  std::vector<PositionResult> results = Results(election);
  EXPECT_EQ(results[0].Candidates[0].Name, "Beto");  // 0 + 4 against 1 + 0
  EXPECT_EQ(results[0].Candidates[0].Count, 4);

  // Both the marks on the roll and the counts go. Searching for the bare word also catches
  // paperBlank.
  for (Student& student : election.Roll) student.OnPaper = false;
  election.PaperCounts.clear();
  EXPECT_EQ(ResultsJson(election).find("paper"), std::string::npos) << ResultsJson(election);
}

TEST(PaperCountProblem, RefusesWhatNoTarjetonHoldsAndSumsThatDifferFromThePaperVoters) {
  const Election election = PaperExample();
  const std::vector<PaperCount> good = election.PaperCounts;
  // Copies the good counts and sets the rows that share position, grade and candidate with a
  // change; a change that matches no row is appended. It therefore cannot add a second copy of an
  // existing row.
  auto with = [&](std::vector<PaperCount> changes) {
    std::vector<PaperCount> counts = good;
    for (PaperCount& change : changes) {
      bool replaced = false;
      for (PaperCount& count : counts) {
        if (count.PositionID == change.PositionID && count.Grade == change.Grade &&
            count.CandidateID == change.CandidateID) {
          count.Count = change.Count;
          replaced = true;
        }
      }
      if (!replaced) counts.push_back(change);
    }
    return counts;
  };
  const std::string not_this =
      "el conteo en papel no corresponde a esta elección: revisa los cargos y candidatos";
  struct Case {
    const char* what;
    std::vector<PaperCount> counts;
    std::string problem;  // "" when the count may be saved
  };
  // The good Personero rows are 2 for a, 1 for b and 1 blank. The negative case makes them 2 - 1 +
  // 3 = 4, still the number of paper voters, so the sum alone would not refuse it.
  const Case cases[] = {
      {"the count that adds up", good, ""},
      {"zeros given or left out alike", with({{"p", "", "b", 0}, {"p", "", "", 2}}), ""},
      {"a position short of its paper voters", with({{"p", "", "a", 1}}),
       "el conteo en papel de «Personero» suma 3 votos, pero hay 4 votantes en papel"},
      {"a grade over its paper voters", with({{"r", "7", "", 1}}),
       "el conteo en papel de «Representante», grado 7, suma 2 votos, pero hay 1 votante en "
       "papel de ese grado"},
      {"a grade left out",
       {good.begin(), good.begin() + 5},
       "el conteo en papel de «Representante», grado 7, suma 0 votos, pero hay 1 votante en "
       "papel de ese grado"},
      {"a count below zero", with({{"p", "", "b", -1}, {"p", "", "", 3}}),
       "los votos en papel no pueden ser negativos"},
      {"a position of another election", with({{"x", "", "", 1}}), not_this},
      {"a grade for a position of the whole school", with({{"p", "6", "a", 1}}), not_this},
      {"a grade without candidates there", with({{"r", "8", "", 1}}), not_this},
      {"another grade's candidate", with({{"r", "6", "r7", 1}}), not_this},
      {"the same row twice",
       [&] {
         // The repeated row adds 0 votes, so every sum still fits and the repetition is the sole
         // reason to refuse.
         std::vector<PaperCount> counts = good;
         counts.push_back({"p", "", "a", 0});
         return counts;
       }(),
       not_this},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaperCountProblem(election, c.counts).value_or(""), c.problem) << c.what;
  }

  // Without paper voters even an empty count is refused, with a message of its own.
  Election without = election;
  for (Student& student : without.Roll) student.OnPaper = false;
  EXPECT_EQ(PaperCountProblem(without, {}).value_or(""),
            "no hay votantes en papel: márcalos en «Mesa» mientras la votación está abierta");
}

}  // namespace
}  // namespace pelmora::election
