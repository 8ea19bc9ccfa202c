// JSON forms of the election records, and the reading of request bodies.
//
// Records are written with their fields in declared order (ordered_json).
// Reading follows one convention for every request body of the API:
//  - the body is the first JSON value of the text; text after it is ignored;
//  - object keys match field names exactly, else ignoring letter case (the
//    later of several such keys wins); unknown keys are ignored;
//  - a missing key, or JSON null, leaves the field empty ("", 0, false, []);
//  - a value of the wrong JSON type for a field is a decoding failure.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "election/election.h"
#include "election/model.h"

namespace pelmora::election {

using ordered_json = nlohmann::ordered_json;

// --- Writing ------------------------------------------------------------

ordered_json ToJson(const Candidate& candidate);
ordered_json ToJson(const Position& position);
ordered_json ToJson(const Course& course);
ordered_json ToJson(const Student& student);
ordered_json ToJson(const Vote& vote);
ordered_json ToJson(const Milestones& milestones);
ordered_json ToJson(const Election& election);
ordered_json ToJson(const CandidateResult& result);
ordered_json ToJson(const GradeResult& result);
ordered_json ToJson(const PositionResult& result);

// A list of records: null when empty, as every model list.
template <typename T>
ordered_json ListToJson(const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  ordered_json list = ordered_json::array();
  for (const T& item : items) list.push_back(ToJson(item));
  return list;
}

// --- Reading ------------------------------------------------------------

// Parses the first JSON value of `body`; nothing when the body is empty,
// malformed, nested too deeply, or not valid UTF-8 inside strings.
std::optional<ordered_json> ParseBody(std::string_view body);

// Reads the fields of one JSON object. Built on a value that is an object or
// null (null: every field reads empty); any other value fails at once.
// Every getter leaves its output empty when the key is missing or null, and
// marks the reader failed when the value has the wrong type.
class FieldReader {
 public:
  explicit FieldReader(const ordered_json& value);

  bool ok() const { return ok_; }

  std::string Text(std::string_view key);
  int64_t Integer(std::string_view key);  // a JSON integer that fits 64 bits
  bool Flag(std::string_view key);
  std::map<std::string, std::string> TextMap(std::string_view key);
  // The raw value of a key (exact match preferred), or null.
  const ordered_json* Find(std::string_view key) const;
  void Fail() { ok_ = false; }

 private:
  const ordered_json* object_;
  bool ok_;
};

// Record readers: nothing on a decoding failure.
std::optional<Election> ElectionFromJson(const ordered_json& value);
std::optional<std::vector<Course>> CoursesFromJson(const ordered_json& list);    // null → empty
std::optional<std::vector<Student>> StudentsFromJson(const ordered_json& list);  // null → empty

}  // namespace pelmora::election
