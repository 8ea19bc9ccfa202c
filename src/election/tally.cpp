/*
 * Counts ballots and turns the counts into the results of each position. A BallotBox keeps running
 * counts and the text of each ballot as it is added. Results reads those counts into one Tally per
 * position, adds the saved paper rows when the election has paper votes, and sorts candidates by
 * count, within each grade for a grade position. A Tally's maps hold views of the election's
 * candidate ids, so the election must stay unchanged while results are built.
 */
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "election/election.h"

namespace pelmora::election {
namespace {

// Ballots per candidate id of one position, and its blank choices: a ballot
// that names no candidate, or that leaves the position out. Ids that are no
// candidate of the position are counted nowhere. With paper votes, the paper
// part of each, kept apart too.
struct Tally {
  std::unordered_map<std::string_view, int64_t> counts;
  int64_t blank = 0;
  bool paper = false;
  std::unordered_map<std::string_view, int64_t> paper_counts;
  int64_t paper_blank = 0;
};

// The paper count's rows for `position`: each candidate's, and the blanks,
// among them those of paper voters whose tarjetón lacks the position.
void AddPaper(const Election& election, const Position& position, Tally& tally) {
  tally.paper = true;
  const bool by_grade = scopeOf(position.Scope) == kScopeGrade;
  for (const Candidate& candidate : position.Candidates) {
    int64_t paper = 0;
    for (const PaperCount& row : election.PaperCounts) {
      if (row.PositionID == position.ID && row.CandidateID == candidate.ID &&
          row.Grade == (by_grade ? candidate.Grade : "")) {
        paper += row.Count;
      }
    }
    tally.paper_counts.emplace(candidate.ID, paper);
    // at() relies on TallyOf having entered each candidate first, so AddPaper must run after that
    // loop.
    tally.counts.at(candidate.ID) += paper;
  }
  int64_t shown = 0;
  for (const PaperGroup& group : PaperGroupsOf(election, position, election.PaperCounts)) {
    shown += group.Voters;
    for (const PaperCount& row : election.PaperCounts) {
      if (row.PositionID == position.ID && row.Grade == group.Grade && row.CandidateID.empty()) {
        tally.paper_blank += row.Count;
      }
    }
  }
  // Paper voters outside the position's groups had no such choice on their tarjetón and count as
  // blank. With 12 paper voters and groups for grades 10 and 11 that hold 9, 3 blanks are added to
  // those in the rows.
  tally.paper_blank += election.PaperVoters() - shown;
  tally.blank += tally.paper_blank;
}

Tally TallyOf(const Election& election, const Position& position, const BallotBox& ballots) {
  Tally tally;
  tally.counts.reserve(position.Candidates.size());
  for (const Candidate& candidate : position.Candidates) {
    tally.counts.emplace(candidate.ID, ballots.Count(position.ID, candidate.ID));
  }
  // Chosen counts ballots with a non-empty choice, so ballots that omit the position fall into the
  // difference: 10 ballots with 7 choices give 3 blanks. An id that is no candidate still counts
  // as chosen, hence not as blank.
  tally.blank = ballots.Ballots() - ballots.Chosen(position.ID);
  if (election.HasPaper()) AddPaper(election, position, tally);
  return tally;
}

CandidateResult ResultOf(const Candidate& candidate, const Tally& tally) {
  CandidateResult result{candidate.Name, candidate.Grade, tally.counts.at(candidate.ID), {}};
  // Count already includes these paper votes; Paper shows them apart and stays at its default when
  // the election has none.
  if (tally.paper) result.Paper = tally.paper_counts.at(candidate.ID);
  return result;
}

std::vector<GradeResult> GroupByGrade(const Position& position, const Tally& tally) {
  std::vector<GradeResult> groups;
  // Holds indexes, not pointers, because adding a group may move the vector's elements.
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
  if (tally.paper) result.PaperBlank = tally.paper_blank;
  // A grade position fills Groups and leaves Candidates empty; any other does the reverse. Blank
  // covers the whole position in both cases.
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

void BallotBox::Add(const std::map<std::string, std::string>& choices) {
  ++ballots_;
  for (const auto& [position, candidate] : choices) {
    ++choices_[{position, candidate}];
    // A blank choice is counted in choices_ under "", but not here, since TallyOf derives the
    // blanks from what is missing in chosen_.
    if (!candidate.empty()) ++chosen_[position];
  }
  // Texts lie end to end in one string and text_ends_ marks where each stops: "p1=a" and then
  // "p1=" are kept as "p1=ap1=" with ends 4 and 7.
  texts_.append(BallotText(choices));
  text_ends_.push_back(texts_.size());
}

int64_t BallotBox::Count(const std::string& position_id, const std::string& candidate_id) const {
  auto found = choices_.find({position_id, candidate_id});
  return found == choices_.end() ? 0 : found->second;
}

int64_t BallotBox::Chosen(const std::string& position_id) const {
  auto found = chosen_.find(position_id);
  return found == chosen_.end() ? 0 : found->second;
}

// Cuts the joined text at each end mark. Equal ballots stay as separate entries, and after sorting
// the order no longer tells which ballot was added first.
std::vector<std::string> BallotBox::SortedTexts() const {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(ballots_));
  size_t begin = 0;
  for (size_t end : text_ends_) {
    texts.emplace_back(texts_, begin, end - begin);
    begin = end;
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The map's ascending order makes equal choices give equal text: p2 blank and p1 for a become
// "p1=a,p2=". A ballot without choices gives an empty text.
std::string BallotText(const std::map<std::string, std::string>& choices) {
  std::string text;
  bool first = true;
  for (const auto& [position, candidate] : choices) {
    if (!first) text.push_back(',');
    first = false;
    text.append(position).append("=").append(candidate);
  }
  return text;
}

BallotBox BoxOf(const std::vector<Vote>& votes) {
  BallotBox box;
  for (const Vote& vote : votes) box.Add(vote.Choices);
  return box;
}

std::vector<PositionResult> Results(const Election& election) {
  return Results(election, BoxOf(election.Votes));
}

// Ballots come from the box alone, not from election.Votes; positions, roll and paper counts still
// come from the election, so both must belong together.
std::vector<PositionResult> Results(const Election& election, const BallotBox& ballots) {
  std::vector<PositionResult> results;
  results.reserve(election.Positions.size());
  for (const Position& position : election.Positions) {
    results.push_back(ResultOf(position, TallyOf(election, position, ballots)));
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
