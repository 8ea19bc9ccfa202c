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

#include <map>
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
  list.get_ref<ordered_json::array_t&>().reserve(items.size());
  for (const T& item : items) list.push_back(ToJson(item));
  return list;
}

// --- Reading ------------------------------------------------------------

// Whether two UTF-8 texts are equal with letter case ignored the way a
// Unicode simple fold does it (the Kelvin sign matches "k", the long s
// matches "s"); ASCII, the usual case, is compared byte by byte. Used for
// JSON field names and HTTP header names alike.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Parses the first JSON value of `body`; nothing when the body is empty,
// malformed, nested too deeply, or not valid UTF-8 inside strings.
std::optional<ordered_json> ParseBody(std::string_view body);

// A list of records, each read by `read_item`: JSON null reads as an empty
// list; anything but an array, or one item that fails, is nothing.
template <typename T>
std::optional<std::vector<T>> ListFromJson(const ordered_json& list,
                                           std::optional<T> (*read_item)(const ordered_json&)) {
  if (list.is_null()) return std::vector<T>{};
  if (!list.is_array()) return std::nullopt;
  std::vector<T> items;
  items.reserve(list.size());
  for (const ordered_json& value : list) {
    std::optional<T> item = read_item(value);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
  }
  return items;
}

// Reads the fields of one JSON object. Built on a value that is an object or
// null (null: every field reads empty); any other value fails at once.
// Every getter leaves its output empty when the key is missing or null, and
// marks the reader failed when the value has the wrong type.
// The reader keeps a pointer to `value`, which must outlive it.
//
//   FieldReader reader(*body);
//   std::string ip = reader.Text("ip");
//   if (!reader.ok()) ... answer "datos inválidos"
class FieldReader {
 public:
  explicit FieldReader(const ordered_json& value);

  bool ok() const { return ok_; }

  std::string Text(std::string_view key);
  int64_t Integer(std::string_view key);  // a JSON integer that fits 64 bits
  bool Flag(std::string_view key);
  std::map<std::string, std::string> TextMap(std::string_view key);  // null values read ""
  std::vector<Course> Courses(std::string_view key);
  std::vector<Student> Students(std::string_view key);
  template <typename T>
  std::vector<T> List(std::string_view key, std::optional<T> (*read_item)(const ordered_json&));
  // The raw value of a key (exact match preferred), or nullptr when the key
  // is missing.
  const ordered_json* Find(std::string_view key) const;
  void Fail() { ok_ = false; }

 private:
  // Find, with JSON null taken as missing.
  const ordered_json* Present(std::string_view key) const;
  template <typename T>
  T Failed() {
    ok_ = false;
    return T{};
  }

  const ordered_json* object_;
  bool ok_;
};

template <typename T>
std::vector<T> FieldReader::List(std::string_view key,
                                 std::optional<T> (*read_item)(const ordered_json&)) {
  const ordered_json* value = Present(key);
  if (value == nullptr) return {};
  std::optional<std::vector<T>> items = ListFromJson<T>(*value, read_item);
  if (!items) return Failed<std::vector<T>>();
  return std::move(*items);
}

// Record readers: nothing on a decoding failure.
// The election as the panel saves it: its title, positions and check-in
// option only; any other key of the record is left unread.
std::optional<Election> ElectionFromJson(const ordered_json& value);
std::optional<std::vector<Course>> CoursesFromJson(const ordered_json& list);    // null → empty
std::optional<std::vector<Student>> StudentsFromJson(const ordered_json& list);  // null → empty

}  // namespace pelmora::election
