// The audit report that restates the count for the jury, and the seal: a
// SHA-256 fingerprint of the election's data that anyone can recompute.
// Pure functions over an Election snapshot; they cannot fail.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "election/election.h"
#include "election/model.h"

namespace pelmora::audit {

struct CourseAudit {
  std::string Grade;
  std::string Course;
  int64_t Voted = 0;
  int64_t Total = 0;
};

struct PositionAudit {
  std::string Name;
  std::string Scope;
  std::vector<election::CandidateResult> Candidates;  // null in JSON when empty
  std::vector<election::GradeResult> Groups;          // key omitted when empty
  int64_t Blank = 0;
  int64_t Sum = 0;
  // With paper votes: Sum less the paper part equals the booths' ballots,
  // and the paper part of every group equals its paper voters.
  bool Matches = false;
  // Set, and written, only when the election has paper votes.
  std::optional<int64_t> PaperBlank;  // as in PositionResult
  std::optional<int64_t> PaperSum;    // the paper part of Sum
  std::optional<bool> PaperMatches;   // each group's paper part equals its paper voters
};

struct Report {
  std::string Title;
  int64_t RollTotal = 0;
  int64_t Voters = 0;
  int64_t VotesEmitted = 0;  // the booths' ballots
  // Students marked as voting on paper, and whether a paper count is saved;
  // written only when the election has paper votes.
  bool HasPaper = false;
  int64_t PaperVotes = 0;
  bool PaperCounted = false;
  int64_t Abstention = 0;
  // VotesEmitted plus PaperVotes equals Voters.
  bool VotersMatch = false;
  std::vector<CourseAudit> ByCourse;     // null in JSON when empty
  std::vector<PositionAudit> Positions;  // null in JSON when empty
  election::Milestones Milestones;
  std::string Seal;
  bool SecretOk = true;
};

Report Compute(const election::Election& election);
// The same from ballots already counted; the election's own Votes are not read.
Report Compute(const election::Election& election, const election::BallotBox& ballots);

// The canonical text that the seal digests (one line per fact, each ending
// in a line feed), and the seal: 64 lower-case hexadecimal digits. The forms
// with a BallotBox read the ballots from it instead of the election's Votes.
std::string CanonicalText(const election::Election& election);
std::string CanonicalText(const election::Election& election, const election::BallotBox& ballots);
std::string Seal(const election::Election& election);
std::string Seal(const election::Election& election, const election::BallotBox& ballots);

nlohmann::ordered_json ToJson(const CourseAudit& course);
nlohmann::ordered_json ToJson(const PositionAudit& position);
nlohmann::ordered_json ToJson(const Report& report);

}  // namespace pelmora::audit
