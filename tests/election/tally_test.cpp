/*
 * Checks how booth ballots become results: the counts per candidate, the blanks, the grouping by
 * grade and the order of candidates and positions. Small helpers build lists of votes, which the
 * table test puts into a new election for each case before comparing the JSON of its single
 * result. The last two tests cover the order of the positions and the sort by count on its own.
 */
#include <gtest/gtest.h>

#include "election/election.h"
#include "election/json.h"
#include "fixtures.h"

namespace pelmora::election {
namespace {

using testing::MakeCandidate;

// Each map is one ballot, from position id to the chosen candidate's id. An empty map is a ballot
// that names no position.
std::vector<Vote> Ballots(std::initializer_list<std::map<std::string, std::string>> choices) {
  std::vector<Vote> votes;
  for (const auto& choice : choices) votes.push_back(Vote{choice});
  return votes;
}

// Gives the same ballot `times` times, for cases where just the totals matter.
std::vector<Vote> Repeat(int times, std::map<std::string, std::string> choices) {
  return std::vector<Vote>(times, Vote{std::move(choices)});
}

// Appends the parts in the order given.
std::vector<Vote> Join(std::initializer_list<std::vector<Vote>> parts) {
  std::vector<Vote> votes;
  for (const auto& part : parts) votes.insert(votes.end(), part.begin(), part.end());
  return votes;
}

// Only Ana has a grade, so the expected texts also show that the grade key is left out for a
// candidate without one.
const Position kPersonero{
    "p",
    "Personero",
    "all",
    {MakeCandidate("a", "Ana", "10"), MakeCandidate("b", "Beto"), MakeCandidate("c", "Caro")}};

TEST(Results, TallyCases) {
  struct Case {
    const char* what;
    Position position;
    std::vector<Vote> votes;
    const char* expected;  // the JSON form of the position's result
  };
  // In the case with foreign ids, five ballots give one vote for Beto and three blanks: the empty
  // choice, the empty ballot and the one that names only position q. The vote for zz is neither a
  // candidate's vote nor a blank, so the counts need not add up to the number of ballots.
  const Case cases[] = {
      {"no ballots: zeros in ballot order",
       kPersonero,
       {},
       R"({"name":"Personero","scope":"all","candidates":[{"name":"Ana","grade":"10","count":0},)"
       R"({"name":"Beto","count":0},{"name":"Caro","count":0}],"blank":0})"},
      {"ties keep ballot order behind a higher count", kPersonero,
       Join({Repeat(5, {{"p", "a"}}), Repeat(5, {{"p", "b"}}), Repeat(7, {{"p", "c"}})}),
       R"({"name":"Personero","scope":"all","candidates":[{"name":"Caro","count":7},)"
       R"({"name":"Ana","grade":"10","count":5},{"name":"Beto","count":5}],"blank":0})"},
      {"missing and empty choices are blank; foreign ids count nowhere", kPersonero,
       Ballots({{{"p", ""}}, {}, {{"q", "a"}}, {{"p", "zz"}}, {{"p", "b"}}}),
       R"({"name":"Personero","scope":"all","candidates":[{"name":"Beto","count":1},)"
       R"({"name":"Ana","grade":"10","count":0},{"name":"Caro","count":0}],"blank":3})"},
      {"grade scope groups by candidate grade in order of first appearance",
       Position{"g",
                "Representante",
                "grade",
                {MakeCandidate("x", "Xime", "10"), MakeCandidate("y", "Yeni", "11"),
                 MakeCandidate("z", "Zoe", "10"), MakeCandidate("w", "Walter", "")}},
       Ballots({{{"g", "z"}}, {{"g", "y"}}, {}, {{"g", ""}}}),
       R"({"name":"Representante","scope":"grade","candidates":null,"groups":[)"
       R"({"grade":"10","candidates":[{"name":"Zoe","grade":"10","count":1},)"
       R"({"name":"Xime","grade":"10","count":0}]},)"
       R"({"grade":"11","candidates":[{"name":"Yeni","grade":"11","count":1}]},)"
       R"({"grade":"","candidates":[{"name":"Walter","count":0}]}],"blank":2})"},
      {"grade scope without candidates has no groups key",
       Position{"g", "Representante", "grade", {}}, Ballots({{}}),
       R"({"name":"Representante","scope":"grade","candidates":null,"blank":1})"},
      {"all scope without candidates has only its blanks", Position{"p", "Vacío", "all", {}},
       Ballots({{{"p", "a"}}, {}}),
       R"({"name":"Vacío","scope":"all","candidates":null,"blank":1})"},
      {"a scope that is neither word is tallied as all",
       Position{"p", "Contralor", "Grade", {MakeCandidate("a", "Ana", "10")}},
       Ballots({{{"p", "a"}}}),
       R"({"name":"Contralor","scope":"all","candidates":[{"name":"Ana","grade":"10","count":1}],"blank":0})"},
  };
  for (const Case& c : cases) {
    Election election;
    election.Positions = {c.position};
    election.Votes = c.votes;
    const auto results = Results(election);
    // ASSERT ends the test here when there is no result, since the next line reads results[0].
    ASSERT_EQ(results.size(), 1u) << c.what;
    EXPECT_EQ(ToJson(results[0]).dump(), c.expected) << c.what;
  }
}

TEST(Results, OneRecordPerPositionInBallotOrder) {
  Election election;
  EXPECT_TRUE(Results(election).empty());
  // The ids run against the order of the list, so sorting by id, the order of the ballot's map
  // too, would put Primero first and fail.
  election.Positions = {Position{"2", "Segundo", "all", {}}, Position{"1", "Primero", "all", {}}};
  election.Votes = Ballots({{{"1", ""}, {"2", ""}}});
  const auto results = Results(election);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Name, "Segundo");
  EXPECT_EQ(results[1].Name, "Primero");
}

TEST(SortByCountDesc, IsStableAndHighestFirst) {
  // The pairs b, d and a, c share a count and must keep their order: 3 gives bd, 2 gives f, 1
  // gives ac and 0 gives e.
  std::vector<CandidateResult> list = {{"a", "", 1}, {"b", "", 3}, {"c", "", 1},
                                       {"d", "", 3}, {"e", "", 0}, {"f", "", 2}};
  sortByCountDesc(list);
  std::string order;
  for (const auto& item : list) order += item.Name;
  EXPECT_EQ(order, "bdface");
}

}  // namespace
}  // namespace pelmora::election
