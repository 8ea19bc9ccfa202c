// JSON forms of the election records, fields in declared order.
#include "election/json.h"

namespace pelmora::election {
namespace {

void PutIfNotEmpty(ordered_json& object, const char* key, const std::string& text) {
  if (!text.empty()) object[key] = text;
}

// The stored times carry whole seconds; a fraction that slipped in is cut so
// that the written form never has one.
std::string WithoutFraction(const Time& time) {
  const size_t dot = time.find('.');
  if (dot == std::string::npos) return time;
  size_t zone = dot + 1;
  while (zone < time.size() && time[zone] >= '0' && time[zone] <= '9') ++zone;
  return time.substr(0, dot) + time.substr(zone);
}

void PutTime(ordered_json& object, const char* key, const std::optional<Time>& time) {
  if (time) object[key] = WithoutFraction(*time);
}

}  // namespace

ordered_json ToJson(const Candidate& candidate) {
  ordered_json object = {{"id", candidate.ID}, {"name", candidate.Name}};
  PutIfNotEmpty(object, "grade", candidate.Grade);
  PutIfNotEmpty(object, "course", candidate.Course);
  PutIfNotEmpty(object, "photo", candidate.Photo);
  return object;
}

ordered_json ToJson(const Position& position) {
  return {{"id", position.ID},
          {"name", position.Name},
          {"scope", position.Scope},
          {"candidates", ListToJson(position.Candidates)}};
}

ordered_json ToJson(const Course& course) {
  return {{"grade", course.Grade}, {"name", course.Name}};
}

ordered_json ToJson(const Student& student) {
  return {{"id", student.ID},
          {"grade", student.Grade},
          {"course", student.Course},
          {"name", student.Name},
          {"hasVoted", student.HasVoted}};
}

ordered_json ToJson(const Vote& vote) {
  ordered_json choices = ordered_json::object();
  for (const auto& [position, candidate] : vote.Choices) choices[position] = candidate;
  return {{"choices", std::move(choices)}};
}

ordered_json ToJson(const Milestones& milestones) {
  ordered_json object = ordered_json::object();
  PutTime(object, "rollImportedAt", milestones.RollImportedAt);
  PutTime(object, "openedAt", milestones.OpenedAt);
  PutTime(object, "closedAt", milestones.ClosedAt);
  return object;
}

ordered_json ToJson(const Election& election) {
  return {{"title", election.Title},
          {"positions", ListToJson(election.Positions)},
          {"courses", ListToJson(election.Courses)},
          {"open", election.Open},
          {"votes", ListToJson(election.Votes)},
          {"roll", ListToJson(election.Roll)},
          {"milestones", ToJson(election.Milestones)}};
}

ordered_json ToJson(const CandidateResult& result) {
  ordered_json object = {{"name", result.Name}};
  PutIfNotEmpty(object, "grade", result.Grade);
  object["count"] = result.Count;
  return object;
}

ordered_json ToJson(const GradeResult& result) {
  return {{"grade", result.Grade}, {"candidates", ListToJson(result.Candidates)}};
}

ordered_json ToJson(const PositionResult& result) {
  ordered_json object = {{"name", result.Name},
                         {"scope", result.Scope},
                         {"candidates", ListToJson(result.Candidates)}};
  if (!result.Groups.empty()) object["groups"] = ListToJson(result.Groups);
  object["blank"] = result.Blank;
  return object;
}

}  // namespace pelmora::election
