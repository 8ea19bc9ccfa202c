#include "election/model.h"

#include <algorithm>

namespace pelmora::election {

int64_t Election::TotalVotes() const { return static_cast<int64_t>(Votes.size()); }

int64_t Election::Voters() const {
  return std::count_if(Roll.begin(), Roll.end(),
                       [](const Student& student) { return student.HasVoted; });
}

std::pair<bool, std::string> Election::CanOpen() const {
  if (Positions.empty()) return {false, "necesitas al menos un cargo con un candidato"};
  for (const Position& position : Positions) {
    if (position.Candidates.empty()) {
      return {false, "el cargo \"" + position.Name + "\" no tiene candidatos"};
    }
  }
  if (Roll.empty()) return {false, "necesitas cargar el padrón de estudiantes"};
  return {true, ""};
}

std::string scopeOf(const std::string& scope) {
  return scope == kScopeGrade ? kScopeGrade : kScopeAll;
}

}  // namespace pelmora::election
