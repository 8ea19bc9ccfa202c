// The paper count: which rows it may hold, and how each position's paper
// ballots add up against the students marked as voting on paper.
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>

#include "election/election.h"

namespace pelmora::election {
namespace {

constexpr const char* kNoPaperVoters =
    "no hay votantes en papel: márcalos en «Mesa» mientras la votación está abierta";
// Answers four cases alike: a repeated row, an unknown position, a grade with no group for the
// position, and a candidate outside that grade's tarjetón.
constexpr const char* kNotThisElection =
    "el conteo en papel no corresponde a esta elección: revisa los cargos y candidatos";
constexpr const char* kNegative = "los votos en papel no pueden ser negativos";

// Counts come from a request body or the file: a sum that would pass the
// largest integer stops there, which no roll can match.
int64_t AddCapped(int64_t sum, int64_t count) {
  // Subtracting on the right keeps the test itself from overflowing, given a sum of zero or more.
  // With the sum two below the limit and a count of 5, 5 > 2 holds and the limit is returned.
  if (count > std::numeric_limits<int64_t>::max() - sum) return std::numeric_limits<int64_t>::max();
  return sum + count;
}

// Grades without a paper voter get no entry, so a lookup that finds nothing means 0.
std::unordered_map<std::string, int64_t> PaperVotersByGrade(const std::vector<Student>& roll) {
  std::unordered_map<std::string, int64_t> voters;
  for (const Student& student : roll) {
    if (student.OnPaper) ++voters[student.Grade];
  }
  return voters;
}

// Whether `candidate_id` is blank or a candidate of `position` on the
// tarjetón of `grade` ("" for a position of the whole school).
bool OnTarjeton(const Position& position, const std::string& grade,
                const std::string& candidate_id) {
  // Blank passes for any grade, even one with no candidates here, which is why PaperCountProblem
  // also asks HasGroup.
  if (candidate_id.empty()) return true;
  const bool by_grade = scopeOf(position.Scope) == kScopeGrade;
  for (const Candidate& candidate : position.Candidates) {
    if (candidate.ID == candidate_id) return !by_grade || candidate.Grade == grade;
  }
  return false;
}

// Whether `grade` has a tarjetón that shows `position`.
bool HasGroup(const Position& position, const std::string& grade) {
  // A whole-school position has the single group "", so a row naming grade 11 for it is refused.
  if (scopeOf(position.Scope) != kScopeGrade) return grade.empty();
  for (const Candidate& candidate : position.Candidates) {
    if (candidate.Grade == grade) return true;
  }
  return false;
}

// The pointer refers into election.Positions and holds only while that vector is left unchanged.
const Position* PositionWithID(const Election& election, const std::string& id) {
  for (const Position& position : election.Positions) {
    if (position.ID == id) return &position;
  }
  return nullptr;
}

std::string Votes(int64_t count) {
  return std::to_string(count) + (count == 1 ? " voto" : " votos");
}

std::string Voters(int64_t count) {
  return std::to_string(count) + (count == 1 ? " votante" : " votantes");
}

}  // namespace

// Groups follow the order in which grades first appear among the candidates: grades 11, 10, 11
// give the groups 11 and 10. A grade position without candidates yields no group. Paper voters of
// a grade with no candidate appear in none of them; the tally counts those as blank.
std::vector<PaperGroup> PaperGroupsOf(const Election& election, const Position& position,
                                      const std::vector<PaperCount>& counts) {
  std::vector<PaperGroup> groups;
  if (scopeOf(position.Scope) == kScopeGrade) {
    const std::unordered_map<std::string, int64_t> voters = PaperVotersByGrade(election.Roll);
    std::set<std::string> seen;
    for (const Candidate& candidate : position.Candidates) {
      if (!seen.insert(candidate.Grade).second) continue;
      auto found = voters.find(candidate.Grade);
      groups.push_back({candidate.Grade, found == voters.end() ? 0 : found->second, 0});
    }
  } else {
    groups.push_back({"", election.PaperVoters(), 0});
  }
  // A row that fits no group adds to no sum, and a group without rows stays at 0.
  for (PaperGroup& group : groups) {
    for (const PaperCount& row : counts) {
      if (row.PositionID == position.ID && row.Grade == group.Grade &&
          OnTarjeton(position, group.Grade, row.CandidateID)) {
        group.Counted = AddCapped(group.Counted, row.Count);
      }
    }
  }
  return groups;
}

std::optional<std::string> PaperCountProblem(const Election& election,
                                             const std::vector<PaperCount>& counts) {
  if (election.PaperVoters() == 0) return kNoPaperVoters;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const PaperCount& row : counts) {
    if (row.Count < 0) return kNegative;
    // PaperGroupsOf would add a repeated row twice, so it is refused before the sums.
    if (!seen.emplace(row.PositionID, row.Grade, row.CandidateID).second) return kNotThisElection;
    const Position* position = PositionWithID(election, row.PositionID);
    if (position == nullptr || !HasGroup(*position, row.Grade) ||
        !OnTarjeton(*position, row.Grade, row.CandidateID)) {
      return kNotThisElection;
    }
  }
  // Groups without rows are compared too. With 12 paper voters in grade 11 and rows of 7 and 4,
  // the message sets 11 votes against 12 voters. The first mismatch ends the check, so one problem
  // is told at a time.
  for (const Position& position : election.Positions) {
    for (const PaperGroup& group : PaperGroupsOf(election, position, counts)) {
      if (group.Counted == group.Voters) continue;
      std::string where = "«" + position.Name + "»";
      if (scopeOf(position.Scope) == kScopeGrade) where += ", grado " + group.Grade + ",";
      std::string voters = Voters(group.Voters) + " en papel";
      if (scopeOf(position.Scope) == kScopeGrade) voters += " de ese grado";
      return "el conteo en papel de " + where + " suma " + Votes(group.Counted) + ", pero hay " +
             voters;
    }
  }
  return std::nullopt;
}

}  // namespace pelmora::election
