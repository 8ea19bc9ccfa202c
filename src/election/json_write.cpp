// JSON forms of the election records, fields in declared order.
#include "election/json.h"

namespace pelmora::election {
namespace {

// Builds a record field by field. The initializer-list form makes a
// temporary array per field, which costs more than the data itself on a roll
// of thousands of students that every station polls.
class Record {
 public:
  explicit Record(size_t fields) : json_(ordered_json::value_t::object) {
    object().reserve(fields);
  }

  Record& Add(const char* key, ordered_json value) {
    object().emplace_back(key, std::move(value));
    return *this;
  }
  Record& AddIfNotEmpty(const char* key, const std::string& text) {
    return text.empty() ? *this : Add(key, text);
  }
  ordered_json Done() { return std::move(json_); }

 private:
  ordered_json::object_t& object() { return json_.get_ref<ordered_json::object_t&>(); }

  ordered_json json_;
};

// The stored times carry whole seconds; a fraction that slipped in after the
// seconds ("2026-08-15T15:00:00.250Z") is cut so that the written form never
// has one. Any other text is written as it is, and cutting again changes
// nothing, so a time read back from a written record writes the same.
std::string WithoutFraction(const Time& time) {
  constexpr size_t kFractionDot = std::string_view("2026-08-15T15:00:00").size();
  std::string text = time;
  while (text.size() > kFractionDot && text[kFractionDot] == '.' && text[10] == 'T') {
    size_t zone = kFractionDot + 1;
    while (zone < text.size() && text[zone] >= '0' && text[zone] <= '9') ++zone;
    text.erase(kFractionDot, zone - kFractionDot);
  }
  return text;
}

void AddTime(Record& record, const char* key, const std::optional<Time>& time) {
  if (time) record.Add(key, WithoutFraction(*time));
}

}  // namespace

ordered_json ToJson(const Candidate& candidate) {
  return Record(5)
      .Add("id", candidate.ID)
      .Add("name", candidate.Name)
      .AddIfNotEmpty("grade", candidate.Grade)
      .AddIfNotEmpty("course", candidate.Course)
      .AddIfNotEmpty("photo", candidate.Photo)
      .Done();
}

ordered_json ToJson(const Position& position) {
  return Record(4)
      .Add("id", position.ID)
      .Add("name", position.Name)
      .Add("scope", position.Scope)
      .Add("candidates", ListToJson(position.Candidates))
      .Done();
}

ordered_json ToJson(const Course& course) {
  return Record(2).Add("grade", course.Grade).Add("name", course.Name).Done();
}

ordered_json ToJson(const Student& student) {
  return Record(5)
      .Add("id", student.ID)
      .Add("grade", student.Grade)
      .Add("course", student.Course)
      .Add("name", student.Name)
      .Add("hasVoted", student.HasVoted)
      .Done();
}

ordered_json ToJson(const Vote& vote) {
  // The map's ascending byte order is the written order, and its keys are
  // unique: the entries go straight in.
  Record choices(vote.Choices.size());
  for (const auto& [position, candidate] : vote.Choices) choices.Add(position.c_str(), candidate);
  return Record(1).Add("choices", choices.Done()).Done();
}

ordered_json ToJson(const Milestones& milestones) {
  Record record(3);
  AddTime(record, "rollImportedAt", milestones.RollImportedAt);
  AddTime(record, "openedAt", milestones.OpenedAt);
  AddTime(record, "closedAt", milestones.ClosedAt);
  return record.Done();
}

ordered_json ToJson(const Election& election) {
  return Record(8)
      .Add("title", election.Title)
      .Add("positions", ListToJson(election.Positions))
      .Add("courses", ListToJson(election.Courses))
      .Add("open", election.Open)
      .Add("checkIn", election.CheckIn)
      .Add("votes", ListToJson(election.Votes))
      .Add("roll", ListToJson(election.Roll))
      .Add("milestones", ToJson(election.Milestones))
      .Done();
}

ordered_json ToJson(const CandidateResult& result) {
  Record record(4);
  record.Add("name", result.Name).AddIfNotEmpty("grade", result.Grade).Add("count", result.Count);
  if (result.Paper) record.Add("paper", *result.Paper);
  return record.Done();
}

ordered_json ToJson(const GradeResult& result) {
  return Record(2)
      .Add("grade", result.Grade)
      .Add("candidates", ListToJson(result.Candidates))
      .Done();
}

ordered_json ToJson(const PositionResult& result) {
  Record record(5);
  record.Add("name", result.Name)
      .Add("scope", result.Scope)
      .Add("candidates", ListToJson(result.Candidates));
  if (!result.Groups.empty()) record.Add("groups", ListToJson(result.Groups));
  record.Add("blank", result.Blank);
  if (result.PaperBlank) record.Add("paperBlank", *result.PaperBlank);
  return record.Done();
}

}  // namespace pelmora::election
