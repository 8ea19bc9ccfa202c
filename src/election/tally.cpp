#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "election/election.h"

namespace pelmora::election {
namespace {

// Ballots per candidate id of one position, and its blank choices. Ids that
// are no candidate of the position are counted nowhere.
struct Tally {
  std::unordered_map<std::string_view, int64_t> counts;
  int64_t blank = 0;
};

Tally CountPosition(const Position& position, const std::vector<Vote>& votes) {
  Tally tally;
  tally.counts.reserve(position.Candidates.size());
  for (const Candidate& candidate : position.Candidates) tally.counts.emplace(candidate.ID, 0);
  for (const Vote& vote : votes) {
    auto choice = vote.Choices.find(position.ID);
    if (choice == vote.Choices.end() || choice->second.empty()) {
      ++tally.blank;
      continue;
    }
    auto count = tally.counts.find(choice->second);
    if (count != tally.counts.end()) ++count->second;
  }
  return tally;
}

CandidateResult ResultOf(const Candidate& candidate, const Tally& tally) {
  return CandidateResult{candidate.Name, candidate.Grade, tally.counts.at(candidate.ID)};
}

std::vector<GradeResult> GroupByGrade(const Position& position, const Tally& tally) {
  std::vector<GradeResult> groups;
  std::unordered_map<std::string_view, size_t> group_of_grade;
  for (const Candidate& candidate : position.Candidates) {
    auto [group, is_new] = group_of_grade.emplace(candidate.Grade, groups.size());
    if (is_new) groups.push_back(GradeResult{candidate.Grade, {}});
    groups[group->second].Candidates.push_back(ResultOf(candidate, tally));
  }
  for (GradeResult& group : groups) sortByCountDesc(group.Candidates);
  return groups;
}

PositionResult ResultOf(const Position& position, const std::vector<Vote>& votes) {
  const Tally tally = CountPosition(position, votes);
  PositionResult result;
  result.Name = position.Name;
  result.Scope = scopeOf(position.Scope);
  result.Blank = tally.blank;
  if (result.Scope == kScopeGrade) {
    result.Groups = GroupByGrade(position, tally);
    return result;
  }
  result.Candidates.reserve(position.Candidates.size());
  for (const Candidate& candidate : position.Candidates) {
    result.Candidates.push_back(ResultOf(candidate, tally));
  }
  sortByCountDesc(result.Candidates);
  return result;
}

}  // namespace

std::vector<PositionResult> Results(const Election& election) {
  std::vector<PositionResult> results;
  results.reserve(election.Positions.size());
  for (const Position& position : election.Positions) {
    results.push_back(ResultOf(position, election.Votes));
  }
  return results;
}

void sortByCountDesc(std::vector<CandidateResult>& candidates) {
  // A stable sort keeps equal counts in ballot order, which is all the
  // insertion ordering promises.
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const CandidateResult& a, const CandidateResult& b) { return a.Count > b.Count; });
}

}  // namespace pelmora::election
