// The election rules: roll normalisation, student identifiers, the check of
// the roll against the catalogue, and the tally of results.
#pragma once

#include <string>
#include <vector>

#include "election/model.h"

namespace pelmora::election {

// --- Roll ---------------------------------------------------------------

// Trims grade, course and name (Unicode White_Space at both ends), drops rows
// without a name and repeats of the same grade|course|name (compared after
// simple lower-casing; the first wins), and gives each student its StudentID
// and an unset HasVoted. Incoming IDs and HasVoted are ignored.
std::vector<Student> NormalizeRoll(const std::vector<Student>& rows);

// The first 8 bytes of SHA-256 of lower("grade|course|name"), as 16
// lower-case hexadecimal digits. Callers pass trimmed texts.
std::string StudentID(const std::string& grade, const std::string& course, const std::string& name);

// "grade|course", the key by which roll and catalogue are compared.
std::string catalogKey(const std::string& grade, const std::string& course);

// "grade course" for each roll course missing from the non-empty catalogue,
// once each, in roll order. Empty when there is nothing to report.
std::vector<std::string> ValidateRollAgainstCatalog(const Election& election);

// Removes Unicode White_Space characters at both ends of UTF-8 text.
std::string TrimSpace(const std::string& text);
// Unicode simple lower-case mapping of UTF-8 text.
std::string ToLower(const std::string& text);

// --- Tally --------------------------------------------------------------

struct CandidateResult {
  std::string Name;
  std::string Grade;  // omitted from JSON when empty
  int64_t Count = 0;
};

struct GradeResult {
  std::string Grade;  // written even when empty
  std::vector<CandidateResult> Candidates;
};

struct PositionResult {
  std::string Name;
  std::string Scope;                        // "all" or "grade"
  std::vector<CandidateResult> Candidates;  // scope "all"; null in JSON when empty
  std::vector<GradeResult> Groups;          // scope "grade"; key omitted when empty
  int64_t Blank = 0;
};

// One record per position in ballot order (empty when there are none).
std::vector<PositionResult> Results(const Election& election);

// Stable insertion ordering by count, highest first; ties keep their order.
void sortByCountDesc(std::vector<CandidateResult>& candidates);

}  // namespace pelmora::election
