// Election administration: the election list, the active election's
// configuration, its roll, and opening and closing voting.
#include <array>

#include "api/api.h"
#include "api/internal.h"
#include "api/photos.h"
#include "api/records_json.h"
#include "election/election.h"
#include "http/reply.h"
#include "platform/platform.h"

namespace pelmora::api {
namespace {

using internal::decodeBody;
using internal::kBadData;
using internal::kMethodNotAllowed;
using internal::kSignIn;

constexpr std::string_view kAdminCreates = "solo el administrador puede crear elecciones";
constexpr std::string_view kAdminConfigures = "solo el administrador puede configurar";
constexpr std::string_view kAdminLoadsRoll = "solo el administrador puede cargar el padrón";
constexpr std::string_view kTitleMissing = "falta el título o los cargos";
constexpr std::string_view kPhotoRefused =
    "la foto de un candidato debe ser una imagen JPEG, PNG o WebP de hasta 256 KB";

// 409 for a frozen configuration, `other` for any other refusal.
void writeConfigError(Response& response, const Status& status, int other) {
  bool frozen = status.Is(store::ErrConfigLocked) || status.Is(store::ErrRehearsalLocked);
  writeError(response, frozen ? 409 : other, status.message());
}

// The refusal of another election while the active one is open or holds a
// rehearsal, with 409; `other` for any other refusal.
void writeSwitchError(Response& response, const Status& status, int other) {
  bool conflict = status.Is(store::ErrStillOpen) || status.Is(store::ErrRehearsalSwitch);
  writeError(response, conflict ? 409 : other, status.message());
}

// Texts as a JSON list, or null when there are none.
ordered_json textsOrNull(const std::vector<std::string>& texts) {
  if (texts.empty()) return nullptr;
  return ordered_json(texts);
}

// A student's JSON text up to its voted mark, which is its last field.
std::string studentBeforeMark(const election::Student& student) {
  election::Student unmarked = student;
  unmarked.HasVoted = false;
  std::string text = DumpJSON(election::ToJson(unmarked));
  text.resize(text.size() - std::string_view("false}").size());
  return text;
}

std::shared_ptr<RollStudents> studentsBeforeMarks(const std::vector<election::Student>& roll) {
  auto students = std::make_shared<RollStudents>();
  students->texts.reserve(roll.size());
  std::string all;
  for (const election::Student& student : roll) {
    students->texts.push_back(studentBeforeMark(student));
    all.append(students->texts.back()).push_back('\n');
  }
  // Half of a SHA-256 tells two rolls apart as surely as the whole.
  std::array<uint8_t, 32> digest = platform::Sha256(all);
  students->tag = platform::Hex(digest.data(), 16);
  return students;
}

// The marks as hexadecimal text of a bitmap: student i is bit i % 8 of byte
// i / 8; 5,000 students take 1,250 characters.
std::string marksBitmap(const std::vector<bool>& marks) {
  std::vector<uint8_t> bytes((marks.size() + 7) / 8, 0);
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i]) bytes[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  return platform::Hex(bytes);
}

// {"roll": [...]} from the kept texts and the current marks; null when empty.
std::string rollReply(const std::vector<std::string>& students, const std::vector<bool>& marks) {
  if (students.empty()) return "{\"roll\":null}";
  size_t size = 16;
  for (const std::string& student : students) size += student.size() + 7;
  std::string reply;
  reply.reserve(size);
  reply.append("{\"roll\":[");
  for (size_t i = 0; i < students.size(); ++i) {
    if (i > 0) reply.push_back(',');
    reply.append(students[i]).append(marks[i] ? "true}" : "false}");
  }
  reply.append("]}");
  return reply;
}

}  // namespace

void Api::handleElections(const Request& request, Response& response) {
  bool get = internal::isGet(request);
  if (!get && !internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  std::optional<std::string> found = role(request);
  if (!found) return writeError(response, 401, kSignIn);
  if (get) {
    ordered_json list = RecordListOrNull(store_->ListElections());
    return writeJSON(response, 200, Assembled({{"elections", std::move(list)}}));
  }
  if (*found != auth::kRoleAdmin) return writeError(response, 403, kAdminCreates);
  Result<int64_t> id = store_->CreateElection();
  if (!id.ok()) return writeSwitchError(response, id.status(), 500);
  writeJSON(response, 200, Assembled({{"id", id.value()}}));
}

// How many students each listed election has on its roll, in the list's
// order: the list itself keeps its fixed fields, and "5 votantes" reads
// better as "5 de 8 votaron".
void Api::handleElectionRolls(const Request& request, Response& response) {
  if (!internal::isGet(request)) return writeError(response, 405, kMethodNotAllowed);
  ordered_json rolls = ordered_json::array();
  std::vector<store::Summary> listed =
      store_->ListElections().value_or(std::vector<store::Summary>{});
  for (const store::Summary& summary : listed) {
    rolls.push_back(Assembled({{"id", summary.ID}, {"students", summary.Students}}));
  }
  writeJSON(response, 200, Assembled({{"rolls", std::move(rolls)}}));
}

void Api::handleSelectElection(const Request& request, Response& response) {
  int64_t id = 0;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) { id = fields.Integer("id"); });
  if (!ok) return writeError(response, 400, kBadData);
  Status status = store_->SelectElection(id);
  if (!status.ok()) return writeSwitchError(response, status, 400);
  internal::writeOk(response);
}

void Api::handleElection(const Request& request, Response& response) {
  bool get = internal::isGet(request);
  if (!get && !internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  std::optional<std::string> found = role(request);
  if (!found) return writeError(response, 401, kSignIn);
  if (get) return writeActiveElection(response, AsksPhotoLinks(request.query));
  if (*found != auth::kRoleAdmin) return writeError(response, 403, kAdminConfigures);
  saveElection(request, response);
}

void Api::saveElection(const Request& request, Response& response) {
  std::optional<election::ordered_json> body = election::ParseBody(request.body);
  std::optional<election::Election> sent;
  if (body) sent = election::ElectionFromJson(*body);
  if (!sent) return writeError(response, 400, kBadData);
  if (sent->Title.empty()) return writeError(response, 400, kTitleMissing);
  // A panel that reads photos as addresses sends unchanged ones back so.
  const bool linked = AsksPhotoLinks(request.query);
  if (linked) {
    std::optional<store::Store::BallotView> held = store_->GetBallot();
    if (held) UnlinkPhotos(held->Positions, sent->Positions);
  }
  for (const election::Position& position : sent->Positions) {
    for (const election::Candidate& candidate : position.Candidates) {
      if (!election::PhotoAllowed(candidate.Photo)) {
        return writeError(response, 400, kPhotoRefused);
      }
    }
  }
  Status status = store_->SetBasics(sent->Title, sent->Positions, sent->CheckIn);
  if (!status.ok()) return writeConfigError(response, status, 500);
  writeActiveElection(response, linked);
}

void Api::writeActiveElection(Response& response, bool linked) {
  writeKept(response, elections_[linked ? 1 : 0], [&] {
    // The individual ballots stay inside the server: while voting runs they
    // would reveal the count, and pair each new ballot with the student who
    // just left the booth. Nobody reading this reply needs them.
    std::optional<election::Election> active = store_->GetWithoutBallots();
    if (!active) return EncodeJSON(200, nullptr);
    if (linked) {
      PhotoIndex served_by_the_ballot;
      LinkPhotos(active->Positions, served_by_the_ballot);
    }
    ordered_json json = election::ToJson(*active);
    json["votes"] = nullptr;
    return EncodeJSON(200, json);
  });
}

void Api::handleCourses(const Request& request, Response& response) {
  if (!internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  std::vector<election::Course> courses;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    const election::ordered_json* list = fields.Find("courses");
    auto read = election::CoursesFromJson(list ? *list : election::ordered_json(nullptr));
    if (read)
      courses = std::move(*read);
    else
      fields.Fail();
  });
  if (!ok) return writeError(response, 400, kBadData);
  Status status = store_->SetCourses(courses);
  if (!status.ok()) return writeConfigError(response, status, 400);
  writeJSON(response, 200, Assembled({{"total", static_cast<int64_t>(courses.size())}}));
}

std::shared_ptr<const RollStudents> Api::rollStudents(uint64_t generation) {
  uint64_t read_under = generation;
  auto students = rollStudents_.Get(generation, [&]() -> Kept<RollStudents>::Made {
    std::optional<std::vector<election::Student>> roll = store_->GetRoll(&read_under);
    if (!roll) return {0, nullptr};
    return {read_under, studentsBeforeMarks(*roll)};
  });
  // Read under another generation, they may be another election's students,
  // even as many as the marks.
  return read_under == generation ? students : nullptr;
}

std::optional<Api::MarkedRoll> Api::markedRoll() {
  std::optional<store::Store::RollMarks> marks = store_->GetRollMarks();
  if (!marks) return std::nullopt;
  std::shared_ptr<const RollStudents> students = rollStudents(marks->Generation);
  if (students && students->texts.size() == marks->HasVoted.size()) {
    return MarkedRoll{std::move(students), std::move(marks->HasVoted)};
  }
  // The configuration changed between the two reads: the roll alone, whose
  // marks and students are one read.
  std::optional<std::vector<election::Student>> roll = store_->GetRoll();
  if (!roll) return std::nullopt;
  MarkedRoll marked{studentsBeforeMarks(*roll), {}};
  for (const election::Student& student : *roll) marked.marks.push_back(student.HasVoted);
  return marked;
}

std::shared_ptr<const EncodedReply> Api::makeRollReply() {
  std::optional<MarkedRoll> roll = markedRoll();
  if (!roll) return EncodeError(404, store::ErrNoElection.text);
  return EncodeJSONReply(200, rollReply(roll->students->texts, roll->marks) + "\n");
}

std::shared_ptr<const EncodedReply> Api::makeRollMarksReply() {
  std::optional<MarkedRoll> roll = markedRoll();
  if (!roll) return EncodeError(404, store::ErrNoElection.text);
  return EncodeJSONReply(200, "{\"roll\":\"" + roll->students->tag +
                                  "\",\"count\":" + std::to_string(roll->marks.size()) +
                                  ",\"voted\":\"" + marksBitmap(roll->marks) + "\"}\n");
}

void Api::handleRoll(const Request& request, Response& response) {
  if (internal::isPost(request)) return importRoll(request, response);
  if (!internal::isGet(request)) return writeError(response, 405, kMethodNotAllowed);
  writeKept(response, roll_, [&] { return makeRollReply(); });
}

void Api::handleRollMarks(const Request& request, Response& response) {
  if (!internal::isGet(request)) return writeError(response, 405, kMethodNotAllowed);
  writeKept(response, rollMarks_, [&] { return makeRollMarksReply(); });
}

void Api::importRoll(const Request& request, Response& response) {
  std::optional<std::string> found = role(request);
  if (!found) return writeError(response, 401, kSignIn);
  if (*found != auth::kRoleAdmin) return writeError(response, 403, kAdminLoadsRoll);
  std::vector<election::Student> students;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    const election::ordered_json* list = fields.Find("students");
    auto read = election::StudentsFromJson(list ? *list : election::ordered_json(nullptr));
    if (read)
      students = std::move(*read);
    else
      fields.Fail();
  });
  if (!ok) return writeError(response, 400, kBadData);
  Status status = store_->ImportRoll(students);
  if (!status.ok()) return writeConfigError(response, status, 400);
  // Read back what was stored, titled or not: normalisation may have
  // dropped rows, and the warnings compare the stored roll with the courses.
  std::optional<election::Election> stored = store_->GetRollAndCourses();
  if (!stored) {
    stored.emplace();
    stored->Roll = election::NormalizeRoll(students);
  }
  writeJSON(response, 200,
            Assembled({{"total", static_cast<int64_t>(stored->Roll.size())},
                       {"warnings", textsOrNull(election::ValidateRollAgainstCatalog(*stored))}}));
}

bool Api::refusedOpening(Response& response) {
  std::optional<election::Election> active = store_->GetWithoutBallots();
  if (!active) {
    writeError(response, 400, store::ErrNoElection.text);
    return true;
  }
  auto [can_open, reason] = active->CanOpen();
  if (!can_open) writeError(response, 409, reason);
  return !can_open;
}

void Api::handleOpen(const Request& request, Response& response) {
  if (!internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  bool open = false;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) { open = fields.Flag("open"); });
  if (!ok) return writeError(response, 400, kBadData);
  if (open && refusedOpening(response)) return;
  Status status = store_->SetOpen(open, actor(request));
  if (!status.ok()) {
    return writeError(response, status.Is(store::ErrRehearsalPending) ? 409 : 400,
                      status.message());
  }
  if (!open) votingClosed();
  writeJSON(response, 200, Assembled({{"open", open}}));
}

void Api::votingClosed() {
  if (options_.backups) options_.backups->VotingClosed();
  // Nobody votes after the close: the jury's table starts empty next time.
  checkIns_.Clear();
}

}  // namespace pelmora::api
