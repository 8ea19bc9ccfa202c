/*
 * Answers questions about an election from its own records and checks values before they are used.
 * The voter totals are counted afresh from the roll at each call, so they can't drift from its
 * flags, but each call walks the whole roll. Nothing here changes the election.
 */
#include "election/model.h"

#include <algorithm>
#include <array>

namespace pelmora::election {

int64_t Election::TotalVotes() const { return static_cast<int64_t>(Votes.size()); }

int64_t Election::Voters() const {
  return std::count_if(Roll.begin(), Roll.end(),
                       [](const Student& student) { return student.HasVoted; });
}

int64_t Election::PaperVoters() const {
  return std::count_if(Roll.begin(), Roll.end(),
                       [](const Student& student) { return student.OnPaper; });
}

bool Election::HasPaper() const { return !PaperCounts.empty() || PaperVoters() > 0; }

std::pair<bool, std::string> Election::CanOpen() const {
  if (Positions.empty()) return {false, "necesitas al menos un cargo con un candidato"};
  // The first position without candidates, in ballot order, is the one named; later ones show up
  // only once it is filled.
  for (const Position& position : Positions) {
    if (position.Candidates.empty()) {
      return {false, "el cargo \"" + position.Name + "\" no tiene candidatos"};
    }
  }
  if (Roll.empty()) return {false, "necesitas cargar el padrón de estudiantes"};
  return {true, ""};
}

// Any text but the grade scope, the empty one included, counts as the whole school.
std::string scopeOf(const std::string& scope) {
  return scope == kScopeGrade ? kScopeGrade : kScopeAll;
}

namespace {

bool isBase64Digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Padded base64 as browsers write it: groups of four, at most two "=" at the end.
bool isBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  // Stops at two, so a third "=" stays in the text and fails the digit test: "AB==" passes, "A==="
  // doesn't.
  size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  text.remove_suffix(padding);
  return std::all_of(text.begin(), text.end(), isBase64Digit);
}

}  // namespace

bool PhotoAllowed(std::string_view photo) {
  if (photo.empty()) return true;
  if (photo.size() > kMaxPhotoBytes) return false;
  static constexpr std::array<std::string_view, 3> kPrefixes = {
      "data:image/jpeg;base64,", "data:image/png;base64,", "data:image/webp;base64,"};
  for (std::string_view prefix : kPrefixes) {
    if (photo.starts_with(prefix)) return isBase64(photo.substr(prefix.size()));
  }
  return false;
}

}  // namespace pelmora::election
