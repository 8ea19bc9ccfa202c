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

  void Count(const std::string& candidate_id) {
    if (candidate_id.empty()) {
      ++blank;
      return;
    }
    auto count = counts.find(candidate_id);
    if (count != counts.end()) ++count->second;
  }
};

// The tallies of all positions, index for index, in one pass over the
// ballots: each ballot's choices (ascending by position id) are walked
// alongside the positions sorted by id, so every ballot is read once.
std::vector<Tally> CountAll(const std::vector<Position>& positions,
                            const std::vector<Vote>& votes) {
  std::vector<Tally> tallies(positions.size());
  std::vector<size_t> by_id(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    by_id[i] = i;
    tallies[i].counts.reserve(positions[i].Candidates.size());
    for (const Candidate& candidate : positions[i].Candidates) {
      tallies[i].counts.emplace(candidate.ID, 0);
    }
  }
  std::stable_sort(by_id.begin(), by_id.end(),
                   [&](size_t a, size_t b) { return positions[a].ID < positions[b].ID; });
  for (const Vote& vote : votes) {
    auto choice = vote.Choices.begin();
    for (size_t index : by_id) {
      const std::string& id = positions[index].ID;
      while (choice != vote.Choices.end() && choice->first < id) ++choice;
      if (choice != vote.Choices.end() && choice->first == id) {
        tallies[index].Count(choice->second);
      } else {
        ++tallies[index].blank;  // a position missing from the ballot is blank
      }
    }
  }
  return tallies;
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

PositionResult ResultOf(const Position& position, const Tally& tally) {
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
  const std::vector<Tally> tallies = CountAll(election.Positions, election.Votes);
  for (size_t i = 0; i < election.Positions.size(); ++i) {
    results.push_back(ResultOf(election.Positions[i], tallies[i]));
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
