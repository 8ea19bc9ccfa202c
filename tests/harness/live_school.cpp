/*
 * Fills a running server with an invented school through its HTTP API, then builds ballots for it
 * and reads back the counts. SeedSchool sends its steps in a fixed order over one connection, and
 * the first that fails leaves its text in School::error and skips the rest. VoteRequest does not
 * ask the server for position and candidate ids but rebuilds them by the rules Positions used, so
 * the two must change together. Names, photos and choices follow from the shape and the indexes
 * alone, which makes runs repeatable.
 */
#include "harness/live_school.h"

#include <nlohmann/json.hpp>
#include <random>

namespace pelmora::testing {
namespace {

using nlohmann::json;

constexpr int kFirstGrade = 6;
constexpr int kLastGrade = 11;
// Both ends count, so there are 6 grades and Grade takes an index from 0 to 5.
constexpr int kGrades = kLastGrade - kFirstGrade + 1;

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    // Without the cast to uint8_t, a byte above 0x7F would sign-extend where char is signed and
    // overwrite the bits of the byte before it.
    if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    // Missing bytes become padding: the single byte 0x4D gives "TQ==", and two bytes would end in
    // one "=".
    text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return text;
}

// Indexes start at 0 but ids at 1, so the first position is "g1" here and "s1" below; the letter
// keeps the two sets from colliding.
std::string GradePositionId(int position) { return "g" + std::to_string(position + 1); }
std::string SchoolPositionId(int position) { return "s" + std::to_string(position + 1); }
std::string Grade(int index) { return std::to_string(kFirstGrade + index); }

json Candidate(const std::string& id, const std::string& name, const std::string& grade,
               const SchoolShape& shape, unsigned seed) {
  json candidate = {{"id", id}, {"name", name}};
  // An empty grade leaves the key out altogether, as for candidates of a school-wide position.
  if (!grade.empty()) candidate["grade"] = grade;
  if (shape.photo_bytes > 0) candidate["photo"] = FakeJpegDataUrl(shape.photo_bytes, seed);
  return candidate;
}

json Positions(const SchoolShape& shape) {
  json positions = json::array();
  // One counter runs through both loops, so each candidate's photo is drawn from a different seed.
  unsigned seed = 1;
  for (int p = 0; p < shape.grade_positions; ++p) {
    json candidates = json::array();
    for (int g = 0; g < kGrades; ++g) {
      // Each grade position has one candidate per grade, with the grade as the id's ending
      // ("g1-6"). VoteRequest relies on this to name the candidate of the voter's own grade.
      candidates.push_back(Candidate(GradePositionId(p) + "-" + Grade(g),
                                     "Candidata " + Grade(g) + "." + std::to_string(p + 1),
                                     Grade(g), shape, seed++));
    }
    positions.push_back({{"id", GradePositionId(p)},
                         {"name", "Representante " + std::to_string(p + 1)},
                         {"scope", "grade"},
                         {"candidates", candidates}});
  }
  for (size_t p = 0; p < shape.school_candidates.size(); ++p) {
    json candidates = json::array();
    for (int c = 0; c < shape.school_candidates[p]; ++c) {
      const std::string id = SchoolPositionId(static_cast<int>(p)) + "-" + std::to_string(c + 1);
      candidates.push_back(Candidate(id, "Candidato " + id, "", shape, seed++));
    }
    positions.push_back({{"id", SchoolPositionId(static_cast<int>(p))},
                         {"name", "Cargo escolar " + std::to_string(p + 1)},
                         {"scope", "all"},
                         {"candidates", candidates}});
  }
  return positions;
}

// Course c of the school: its grade and its name ("6-01").
std::pair<std::string, std::string> CourseOf(int c, int courses) {
  // Rounds up, so courses fill the grades from the lowest: 14 courses give (14 + 5) / 6 = 3 per
  // grade, course 4 is "7-02" and the last, 13, is "10-02", which leaves grade 11 without courses.
  // The max keeps the divisor above 0 when there are no courses.
  const int per_grade = std::max(1, (courses + kGrades - 1) / kGrades);
  const std::string grade = Grade(std::min(kGrades - 1, c / per_grade));
  const int number = c % per_grade + 1;
  return {grade, grade + "-" + (number < 10 ? "0" : "") + std::to_string(number)};
}

json Courses(const SchoolShape& shape) {
  json courses = json::array();
  for (int c = 0; c < shape.courses; ++c) {
    auto [grade, name] = CourseOf(c, shape.courses);
    courses.push_back({{"grade", grade}, {"name", name}});
  }
  return courses;
}

json Students(const SchoolShape& shape) {
  json students = json::array();
  for (int s = 0; s < shape.students; ++s) {
    // Students are dealt to the courses in turn, so course sizes differ by at most one. A shape
    // with students needs at least one course, since the count is the divisor.
    auto [grade, course] = CourseOf(s % shape.courses, shape.courses);
    students.push_back(
        {{"grade", grade}, {"course", course}, {"name", "Estudiante " + std::to_string(s + 1)}});
  }
  return students;
}

HttpRequest Post(const std::string& target, const json& body, const std::string& cookie) {
  HttpRequest request{.method = "POST", .target = target, .body = body.dump()};
  if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
  return request;
}

// Sends `request`; on anything but 200 records the step in `school.error`.
bool Step(HttpConnection& connection, School& school, const HttpRequest& request,
          HttpReply* reply_out = nullptr) {
  HttpReply reply = connection.Send(request);
  if (reply.status != 200) {
    school.error = request.method + " " + request.target + " answered " +
                   std::to_string(reply.status) + " " + reply.error + " " + reply.body;
    return false;
  }
  if (reply_out != nullptr) *reply_out = std::move(reply);
  return true;
}

bool ReadRoll(HttpConnection& connection, School& school) {
  HttpRequest request{.target = "/api/roll", .headers = {{"Cookie", school.cookie}}};
  HttpReply reply;
  if (!Step(connection, school, request, &reply)) return false;
  json roll = json::parse(reply.body, nullptr, false);
  // Bad JSON parses to a discarded value, which is no object. For a missing key, operator[]
  // inserts a null, which fails the array check instead of throwing.
  if (!roll.is_object() || !roll["roll"].is_array()) {
    school.error = "GET /api/roll gave no roll";
    return false;
  }
  // Students sends no ids, so they are read back here, in the server's order, which is the order
  // VoteRequest's index follows.
  for (const json& student : roll["roll"]) {
    school.voters.push_back(
        {student["id"].get<std::string>(), student["grade"].get<std::string>()});
  }
  return true;
}

json Administrator() { return {{"user", "docente"}, {"password", "clave-de-prueba"}}; }

}  // namespace

std::string FakeJpegDataUrl(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes = "\xFF\xD8\xFF\xE0";
  bytes.reserve(size);
  while (bytes.size() + 2 < size) bytes.push_back(static_cast<char>(random() & 0xFF));
  // The + 2 in the loop leaves room for this end marker, so the result has exactly `size` bytes
  // from 6 upwards; a smaller size still gives 6. Only the markers resemble a JPEG, the rest is
  // noise.
  bytes += "\xFF\xD9";
  return "data:image/jpeg;base64," + Base64(bytes);
}

School SeedSchool(int port, const SchoolShape& shape) {
  School school;
  school.shape = shape;
  HttpConnection connection(port, std::chrono::seconds(120));
  const json admin = Administrator();
  HttpReply login;
  if (!Step(connection, school, Post("/api/account", admin, "")) ||
      !Step(connection, school, Post("/api/login", admin, ""), &login)) {
    return school;
  }
  school.cookie = SessionCookie(login);
  const json election = {{"title", "Gobierno escolar"}, {"positions", Positions(shape)}};
  // The roll can be read only after the students are posted, and voting opens last, once
  // everything else has answered 200.
  if (Step(connection, school, Post("/api/elections", json::object(), school.cookie)) &&
      Step(connection, school, Post("/api/election", election, school.cookie)) &&
      Step(connection, school,
           Post("/api/courses", {{"courses", Courses(shape)}}, school.cookie)) &&
      Step(connection, school, Post("/api/roll", {{"students", Students(shape)}}, school.cookie)) &&
      ReadRoll(connection, school)) {
    // The result needs no check here: a failure is already in school.error, which callers must
    // look at because the school is returned either way.
    Step(connection, school, Post("/api/open", {{"open", true}}, school.cookie));
  }
  return school;
}

HttpRequest School::VoteRequest(size_t index) const {
  // at() throws for an index beyond the roll, for instance when seeding failed and voters is
  // empty.
  const Voter& voter = voters.at(index);
  json choices = json::object();
  for (int p = 0; p < shape.grade_positions; ++p) {
    // One ballot in seven leaves this position blank.
    choices[GradePositionId(p)] =
        (index + p) % 7 == 0 ? "" : GradePositionId(p) + "-" + voter.grade;
  }
  for (size_t p = 0; p < shape.school_candidates.size(); ++p) {
    // With 3 candidates the remainder runs from 0 to 3: at the first position voters 0, 1 and 2
    // choose "s1-1", "s1-2" and "s1-3", and voter 3 leaves it blank. Adding p shifts this cycle
    // from one position to the next.
    const size_t pick = (index + p) % (shape.school_candidates[p] + 1);  // the last one: blank
    choices[SchoolPositionId(static_cast<int>(p))] =
        pick == static_cast<size_t>(shape.school_candidates[p])
            ? ""
            : SchoolPositionId(static_cast<int>(p)) + "-" + std::to_string(pick + 1);
  }
  return HttpRequest{.method = "POST",
                     .target = "/api/vote",
                     .body = json{{"studentId", voter.id}, {"choices", choices}}.dump()};
}

std::string SignInAsAdmin(int port) {
  return SessionCookie(Fetch(port, Post("/api/login", Administrator(), "")));
}

int SetVotingOpen(int port, const std::string& cookie, bool open) {
  return Fetch(port, Post("/api/open", {{"open", open}}, cookie)).status;
}

VoteCounts CountVotes(int port, const std::string& cookie) {
  VoteCounts counts;
  HttpConnection connection(port);
  // The two counts come from separate requests, so a vote arriving between them can make them
  // differ; compare them once voting has gone quiet.
  HttpReply results = connection.Send({.target = "/api/results", .headers = {{"Cookie", cookie}}});
  HttpReply turnout =
      connection.Send({.target = "/api/participation", .headers = {{"Cookie", cookie}}});
  json results_value = json::parse(results.body, nullptr, false);
  json turnout_value = json::parse(turnout.body, nullptr, false);
  // Each count is set only from a 200 reply that holds a number; otherwise it keeps its default,
  // and one may fail without the other.
  if (results.status == 200 && results_value.is_object() && results_value["total"].is_number()) {
    counts.ballots = results_value["total"].get<long>();
  }
  if (turnout.status == 200 && turnout_value.is_object() && turnout_value["voted"].is_number()) {
    counts.marked = turnout_value["voted"].get<long>();
  }
  return counts;
}

}  // namespace pelmora::testing
