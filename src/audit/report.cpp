/*
 * Restates an election's count and checks that its figures agree. Compute takes the results, the
 * number of ballots and the seal from one ballot box, so all three describe the same votes, and
 * takes turnout from the roll. Each position's blanks and candidate counts are added up again and
 * compared with the ballots cast, with the paper part checked separately when there is one. The
 * ToJson functions then write the finished report, leaving out the paper members when the election
 * has none.
 */
#include <map>
#include <string_view>
#include <utility>

#include "audit/audit.h"
#include "election/json.h"

namespace pelmora::audit {
namespace {

using election::Election;
using election::Student;

// Rows come out in the order in which the roll first names each course: a roll of 6 A, 7 B, 6 A
// gives 6 A with a total of 2, then 7 B with 1. The map's keys are views of the roll's own text,
// which outlives the map.
std::vector<CourseAudit> TurnoutByCourse(const std::vector<Student>& roll) {
  std::vector<CourseAudit> rows;
  std::map<std::pair<std::string_view, std::string_view>, size_t> row_of_course;
  for (const Student& student : roll) {
    // The size before the push is the index the new row will get; for a course already listed, the
    // stored index is kept and this value is ignored.
    auto [row, is_new] = row_of_course.try_emplace({student.Grade, student.Course}, rows.size());
    if (is_new) rows.push_back(CourseAudit{student.Grade, student.Course, 0, 0});
    CourseAudit& course = rows[row->second];
    ++course.Total;
    if (student.HasVoted) ++course.Voted;
  }
  return rows;
}

int64_t SumOf(const std::vector<election::CandidateResult>& candidates) {
  int64_t sum = 0;
  for (const election::CandidateResult& candidate : candidates) sum += candidate.Count;
  return sum;
}

// A candidate without a paper figure adds nothing.
int64_t PaperOf(const std::vector<election::CandidateResult>& candidates) {
  int64_t sum = 0;
  for (const election::CandidateResult& candidate : candidates) sum += candidate.Paper.value_or(0);
  return sum;
}

// The paper part of a position's check: its sum, and whether every group
// of the tarjetón counts as many ballots as it has paper voters.
void AuditPaper(const Election& election, const election::Position& position,
                const election::PositionResult& result, PositionAudit& audit) {
  int64_t paper = result.PaperBlank.value_or(0) + PaperOf(result.Candidates);
  for (const election::GradeResult& group : result.Groups) paper += PaperOf(group.Candidates);
  bool groups_match = true;
  for (const election::PaperGroup& group :
       election::PaperGroupsOf(election, position, election.PaperCounts)) {
    // One group that disagrees settles it for the whole position; with no groups this stays true
    // and the total below decides.
    groups_match = groups_match && group.Counted == group.Voters;
  }
  audit.PaperBlank = result.PaperBlank;
  audit.PaperSum = paper;
  // The total is checked besides the groups, so blanks and candidates together must also account
  // for every student marked as voting on paper.
  audit.PaperMatches = groups_match && paper == election.PaperVoters();
}

PositionAudit AuditOf(const Election& election, const election::Position& position,
                      election::PositionResult&& result, int64_t votes_emitted) {
  PositionAudit audit;
  // All the sums, the paper ones included, must be taken before the moves below empty the result's
  // lists.
  audit.Sum = result.Blank + SumOf(result.Candidates);
  for (const election::GradeResult& group : result.Groups) audit.Sum += SumOf(group.Candidates);
  audit.Matches = audit.Sum == votes_emitted;
  if (election.HasPaper()) {
    AuditPaper(election, position, result, audit);
    // The subtraction alone would miss a wrong paper count. With 96 booth ballots and 4 paper
    // voters, a sum of 100 less 4 gives 96 and matches; if 6 paper votes were entered, 102 less 6
    // is still 96, and only PaperMatches shows the error. AuditPaper has just set both values read
    // here.
    audit.Matches = audit.Sum - *audit.PaperSum == votes_emitted && *audit.PaperMatches;
  }
  audit.Name = std::move(result.Name);
  audit.Scope = std::move(result.Scope);
  audit.Candidates = std::move(result.Candidates);
  audit.Groups = std::move(result.Groups);
  audit.Blank = result.Blank;
  return audit;
}

}  // namespace

Report Compute(const Election& election) {
  return Compute(election, election::BoxOf(election.Votes));
}

Report Compute(const Election& election, const election::BallotBox& ballots) {
  Report report;
  report.Title = election.Title;
  report.RollTotal = static_cast<int64_t>(election.Roll.size());
  report.Voters = election.Voters();
  report.VotesEmitted = ballots.Ballots();
  report.HasPaper = election.HasPaper();
  report.PaperVotes = election.PaperVoters();
  report.PaperCounted = !election.PaperCounts.empty();
  // Paper voters are part of Voters: with 300 on the roll and 240 voters, of whom 10 on paper,
  // abstention is 60 and the booths must hold 230 ballots for VotersMatch.
  report.Abstention = report.RollTotal - report.Voters;
  report.VotersMatch = report.VotesEmitted + report.PaperVotes == report.Voters;
  report.ByCourse = TurnoutByCourse(election.Roll);
  std::vector<election::PositionResult> results = election::Results(election, ballots);
  // Pairs results with positions by index, so Results must return them in the order of
  // election.Positions, one for each.
  for (size_t i = 0; i < results.size(); ++i) {
    report.Positions.push_back(
        AuditOf(election, election.Positions[i], std::move(results[i]), report.VotesEmitted));
  }
  report.Milestones = election.Milestones;
  report.Seal = Seal(election, ballots);
  report.SecretOk = true;  // no stored record links a ballot to a student
  return report;
}

nlohmann::ordered_json ToJson(const CourseAudit& course) {
  return {{"grade", course.Grade},
          {"course", course.Course},
          {"voted", course.Voted},
          {"total", course.Total}};
}

nlohmann::ordered_json ToJson(const PositionAudit& position) {
  nlohmann::ordered_json object = {{"name", position.Name},
                                   {"scope", position.Scope},
                                   {"candidates", election::ListToJson(position.Candidates)}};
  // Members keep the order in which they are added, so each paper figure is written right after
  // the figure it belongs to, and absent ones leave no key.
  if (!position.Groups.empty()) object["groups"] = election::ListToJson(position.Groups);
  object["blank"] = position.Blank;
  if (position.PaperBlank) object["paperBlank"] = *position.PaperBlank;
  object["sum"] = position.Sum;
  if (position.PaperSum) object["paperSum"] = *position.PaperSum;
  object["matches"] = position.Matches;
  if (position.PaperMatches) object["paperMatches"] = *position.PaperMatches;
  return object;
}

nlohmann::ordered_json ToJson(const Report& report) {
  nlohmann::ordered_json object = {{"title", report.Title},
                                   {"rollTotal", report.RollTotal},
                                   {"voters", report.Voters},
                                   {"votesEmitted", report.VotesEmitted}};
  if (report.HasPaper) {
    object["paperVotes"] = report.PaperVotes;
    object["paperCounted"] = report.PaperCounted;
  }
  // Added in a second step so that the paper members, when present, stand between votesEmitted and
  // abstention.
  object.update(nlohmann::ordered_json{{"abstention", report.Abstention},
                                       {"votersMatch", report.VotersMatch},
                                       {"byCourse", election::ListToJson(report.ByCourse)},
                                       {"positions", election::ListToJson(report.Positions)},
                                       {"milestones", election::ToJson(report.Milestones)},
                                       {"seal", report.Seal},
                                       {"secretOk", report.SecretOk}});
  return object;
}

}  // namespace pelmora::audit
