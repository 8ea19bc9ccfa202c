// The election rules: roll normalisation, student identifiers, the check of
// the roll against the catalogue, and the tally of results.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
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
  int64_t Count = 0;  // booths and paper together
  // The paper ballots among Count; set, and written, only when the
  // election has paper votes.
  std::optional<int64_t> Paper = std::nullopt;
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
  int64_t Blank = 0;                        // booths and paper together
  // The paper ballots among Blank, those of paper voters whose grade has no
  // candidate for the position included; set only with paper votes.
  std::optional<int64_t> PaperBlank;
};

// The ballots reduced to what the count and the seal read, without one
// object per ballot: a reply can be built from the stored rows in one pass.
class BallotBox {
 public:
  // Counts one ballot: position id to candidate id, "" for a blank choice.
  void Add(const std::map<std::string, std::string>& choices);

  int64_t Ballots() const { return ballots_; }
  // Ballots that chose `candidate_id` (any text, "" for blank) for the position.
  int64_t Count(const std::string& position_id, const std::string& candidate_id) const;
  // Ballots that chose a non-empty candidate id for the position, whatever it is.
  int64_t Chosen(const std::string& position_id) const;
  // Every ballot's text ("p1=c1,p2="), in byte order.
  std::vector<std::string> SortedTexts() const;

 private:
  int64_t ballots_ = 0;
  std::map<std::pair<std::string, std::string>, int64_t> choices_;
  std::map<std::string, int64_t> chosen_;
  std::string texts_;              // every ballot's text, one after another
  std::vector<size_t> text_ends_;  // where each ends in texts_
};

// The ballot text of one ballot: "position=candidate" per choice in
// ascending position id, joined by ",".
std::string BallotText(const std::map<std::string, std::string>& choices);

// The ballots of a snapshot in a box.
BallotBox BoxOf(const std::vector<Vote>& votes);

// One record per position in ballot order (empty when there are none).
std::vector<PositionResult> Results(const Election& election);
// The same from ballots already counted; the election's own Votes are not read.
std::vector<PositionResult> Results(const Election& election, const BallotBox& ballots);

// Stable insertion ordering by count, highest first; ties keep their order.
void sortByCountDesc(std::vector<CandidateResult>& candidates);

// --- Paper ballots --------------------------------------------------------

// The paper ballots of one position among the paper voters of one grade,
// those whose tarjetón shows the position. A position of the whole school
// has one group, of grade "", with every paper voter; a position by grade
// one group per grade of its candidates, in ballot order.
struct PaperGroup {
  std::string Grade;
  int64_t Voters = 0;   // paper voters of the group
  int64_t Counted = 0;  // the count's votes and blanks for the group
};

// The groups of `position`, counted from `counts`. A row that names no
// candidate of its group is counted nowhere, as a booth's ballot would be.
std::vector<PaperGroup> PaperGroupsOf(const Election& election, const Position& position,
                                      const std::vector<PaperCount>& counts);

// Why `counts` cannot be saved as the paper count of `election`, in
// Spanish: no paper voter at all; a row that is no position, grade and
// candidate (or blank) of a tarjetón, a row given twice, a count below 0;
// or a group whose count differs from its paper voters, named by position
// and grade. Nothing when it can.
std::optional<std::string> PaperCountProblem(const Election& election,
                                             const std::vector<PaperCount>& counts);

}  // namespace pelmora::election
