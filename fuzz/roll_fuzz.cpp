// Roll normalisation: rows of grade, course and name split from the input
// by tabs and line breaks. Whatever the bytes, it does not crash; the
// normalised roll has no empty names, no blank ends, no repeated identifier,
// each identifier derived from its own row, and a second normalisation
// changes nothing. From valid UTF-8 it makes valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "election/election.h"

namespace {

using pelmora::election::Student;

void Require(bool holds) {
  if (!holds) std::abort();
}

std::vector<Student> RowsOf(std::string_view text) {
  std::vector<Student> rows;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    Student row;
    for (std::string* field : {&row.Grade, &row.Course, &row.Name}) {
      size_t tab = line.find('\t');
      *field = std::string(line.substr(0, tab));
      line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The JSON writer refuses exactly the texts that are not valid UTF-8.
bool IsUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

void CheckNormalised(const std::vector<Student>& roll, bool utf8_in) {
  std::set<std::string> ids;
  for (const Student& student : roll) {
    Require(!student.Name.empty());
    Require(!student.HasVoted);
    for (const std::string* field : {&student.Grade, &student.Course, &student.Name}) {
      Require(pelmora::election::TrimSpace(*field) == *field);
      if (utf8_in) Require(IsUtf8(*field));
    }
    Require(student.ID ==
            pelmora::election::StudentID(student.Grade, student.Course, student.Name));
    Require(ids.insert(student.ID).second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<Student> rows = RowsOf(text);
  const std::vector<Student> roll = pelmora::election::NormalizeRoll(rows);
  Require(roll.size() <= rows.size());
  CheckNormalised(roll, IsUtf8(text));
  const std::vector<Student> again = pelmora::election::NormalizeRoll(roll);
  Require(again.size() == roll.size());
  for (size_t i = 0; i < roll.size(); ++i) Require(again[i].ID == roll[i].ID);
  return 0;
}
