/*
 * Turns rows of students into a roll with repeatable ids, and compares a roll with the course
 * catalog. Trimmed grade, course and name are joined and lower-cased into one key, which serves to
 * drop repeats and, once hashed, to name the student. The same three texts therefore give the same
 * id on a later import, and any change to how the key is built changes the ids.
 */
#include <string_view>
#include <unordered_set>

#include "election/election.h"
#include "platform/platform.h"

namespace pelmora::election {
namespace {

// The text that both identifies a student and detects repeats on the roll:
// lower("grade|course|name").
std::string StudentKey(const std::string& grade, const std::string& course,
                       const std::string& name) {
  std::string joined;
  joined.reserve(grade.size() + course.size() + name.size() + 2);
  joined.append(grade).append("|").append(course).append("|").append(name);
  return ToLower(joined);
}

std::string IdOfKey(std::string_view key) {
  const auto digest = platform::Sha256(key);
  return platform::Hex(digest.data(), 8);
}

}  // namespace

// Nothing is trimmed here: the arguments must already be trimmed to give the id that NormalizeRoll
// assigns.
std::string StudentID(const std::string& grade, const std::string& course,
                      const std::string& name) {
  return IdOfKey(StudentKey(grade, course, name));
}

// Letter case counts here, unlike in StudentKey: "9|A" and "9|a" are different courses.
std::string catalogKey(const std::string& grade, const std::string& course) {
  return grade + "|" + course;
}

std::vector<Student> NormalizeRoll(const std::vector<Student>& rows) {
  std::vector<Student> roll;
  roll.reserve(rows.size());
  std::unordered_set<std::string> seen;
  seen.reserve(rows.size());
  for (const Student& row : rows) {
    Student student;
    // Only name, grade and course are taken over; a row's ID and voting marks are dropped, so the
    // new student starts as not voted.
    student.Name = TrimSpace(row.Name);
    if (student.Name.empty()) continue;
    student.Grade = TrimSpace(row.Grade);
    student.Course = TrimSpace(row.Course);
    auto [key, is_new] = seen.insert(StudentKey(student.Grade, student.Course, student.Name));
    // The first row wins and keeps its spelling: "Ana" and then "ana" in the same course leaves
    // "Ana".
    if (!is_new) continue;
    student.ID = IdOfKey(*key);
    roll.push_back(std::move(student));
  }
  return roll;
}

std::vector<std::string> ValidateRollAgainstCatalog(const Election& election) {
  std::vector<std::string> warnings;
  // An empty catalog turns the comparison off instead of reporting every course.
  if (election.Courses.empty()) return warnings;
  std::unordered_set<std::string> known;
  for (const Course& course : election.Courses) known.insert(catalogKey(course.Grade, course.Name));
  for (const Student& student : election.Roll) {
    // Once reported, a missing course joins the known ones: it is told once.
    if (known.insert(catalogKey(student.Grade, student.Course)).second) {
      warnings.push_back(student.Grade + " " + student.Course);
    }
  }
  return warnings;
}

}  // namespace pelmora::election
