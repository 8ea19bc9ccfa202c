// Reporting and backup: turnout, results, the audit report with its seal,
// and the download of a consistent copy of the database.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "api/api.h"
#include "api/internal.h"
#include "api/records_json.h"
#include "audit/audit.h"
#include "election/election.h"
#include "election/json.h"
#include "http/reply.h"
#include "platform/platform.h"

namespace pelmora::api {
namespace {

constexpr std::string_view kResultsWithheld =
    "los resultados y el acta están disponibles cuando cierres la votación";

// Deletes the file at `path` when it goes out of scope, on every path out.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::filesystem::path path) : path_(std::move(path)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

// Ten random decimal digits.
std::string randomDigits() {
  uint8_t bytes[10];
  if (!platform::RandomBytes(bytes, sizeof bytes)) {
    std::random_device device;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(device());
  }
  std::string digits;
  for (uint8_t byte : bytes) digits += static_cast<char>('0' + byte % 10);
  return digits;
}

// Creates a new, empty file "pelmora-<digits>.db" in the system's folder for
// temporary files, readable by this user alone, and returns its path. The
// file is created exclusively, so no other program can slip one in.
Result<std::filesystem::path> createTempBackupFile() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return Status::Error("no se encontró la carpeta temporal: " + error.message());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = folder / ("pelmora-" + randomDigits() + ".db");
    error = platform::CreateNewFile(path);
    if (!error) return path;
    if (error != std::errc::file_exists) {
      return Status::Error("no se pudo crear el archivo temporal: " + error.message());
    }
  }
  return Status::Error("no se pudo crear el archivo temporal");
}

// The engine takes file names as UTF-8 on every platform; Windows' own
// narrow form would lose a user name with accents in the temp folder.
std::string utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

// The active election's summary row, as ListElections gives it: nothing
// when no election is active or the active one has no title.
std::optional<store::Summary> activeSummary(store::Store& store) {
  std::optional<std::vector<store::Summary>> summaries = store.ListElections();
  if (!summaries) return std::nullopt;
  for (store::Summary& summary : *summaries) {
    if (summary.Active) return std::move(summary);
  }
  return std::nullopt;
}

}  // namespace

void Api::handleParticipation(const Request& request, Response& response) {
  writeKept(response, participation_, [&] {
    store::Turnout turnout = store_->Participation();
    ordered_json by_course =
        turnout.ByCourse.empty() ? ordered_json(nullptr) : RecordList(turnout.ByCourse);
    return EncodeJSON(200, Assembled({{"byCourse", std::move(by_course)},
                                      {"total", turnout.Total},
                                      {"voted", turnout.Voted}}));
  });
}

namespace {

// The count of a rehearsal says so, in its last key, so that nobody takes
// it for the real one; the count of the day has no such key.
ordered_json markedIfRehearsal(ordered_json reply, bool rehearsal) {
  if (rehearsal) reply["rehearsal"] = true;
  return reply;
}

}  // namespace

std::shared_ptr<const EncodedReply> Api::makeResultsReply() {
  // While voting runs the answer is only the count: the summary row gives
  // it without loading the election under the store's lock, which would
  // hold up the votes.
  std::optional<store::Summary> summary = activeSummary(*store_);
  if (summary && summary->Open) {
    std::optional<store::Store::BallotView> header = store_->GetBallotHeader();
    return EncodeJSON(200, markedIfRehearsal(Assembled({{"open", true},
                                                        {"results", nullptr},
                                                        {"title", summary->Title},
                                                        {"total", summary->Votes}}),
                                             header && header->Rehearsal));
  }
  std::optional<store::Store::Counted> active = store_->GetCounted();
  if (!active) return EncodeError(404, store::ErrNoElection.text);
  const election::Election& counted = active->Election;
  // Once closed the results are a list, [] for an election without positions.
  ordered_json results = nullptr;
  if (!counted.Open) results = RecordList(election::Results(counted, active->Ballots));
  ordered_json reply = Assembled({{"open", counted.Open},
                                  {"results", std::move(results)},
                                  {"title", counted.Title},
                                  {"total", active->Ballots.Ballots()}});
  // "total" stays the booths' ballots; the paper ballots stand beside it.
  if (!counted.Open && counted.HasPaper()) {
    reply = Assembled({{"open", false},
                       {"paper", counted.PaperVoters()},
                       {"results", std::move(reply["results"])},
                       {"title", counted.Title},
                       {"total", active->Ballots.Ballots()}});
  }
  return EncodeJSON(
      200, markedIfRehearsal(std::move(reply), active->Rehearsal != store::RehearsalState::kNone));
}

std::shared_ptr<const EncodedReply> Api::makeAuditReply() {
  std::optional<store::Store::Counted> active = store_->GetCounted();
  if (!active) return EncodeError(404, store::ErrNoElection.text);
  if (active->Election.Open) return EncodeError(409, kResultsWithheld);
  return EncodeJSON(
      200, markedIfRehearsal(audit::ToJson(audit::Compute(active->Election, active->Ballots)),
                             active->Rehearsal != store::RehearsalState::kNone));
}

// Results and the audit cannot change until the next write to the
// election, and every panel asks for them again and again once voting is
// closed: each is made once per generation, the tally outside the store's lock.
void Api::handleResults(const Request& request, Response& response) {
  writeKept(response, results_, [&] { return makeResultsReply(); });
}

void Api::handleAudit(const Request& request, Response& response) {
  writeKept(response, audit_, [&] { return makeAuditReply(); });
}

void Api::handleBackup(const Request& request, Response& response) {
  Result<std::filesystem::path> path = createTempBackupFile();
  if (!path.ok()) return writeError(response, 500, path.status().message());
  RemoveOnExit remove(path.value());
  // The copy goes into the empty file just created rather than into a name
  // freed again: the name cannot be taken over in between, and the copy,
  // which holds the password hashes, stays readable by this user alone.
  Status status = store_->Backup(utf8Path(path.value()));
  if (!status.ok()) return writeError(response, 500, status.message());
  std::optional<std::string> bytes = readWholeFile(path.value());
  if (!bytes) return writeError(response, 500, "no se pudo leer la copia de seguridad");
  response.status = 200;
  response.SetHeader("Content-Type", "application/octet-stream");
  response.SetHeader("Content-Disposition", "attachment; filename=\"pelmora-backup.db\"");
  response.body = std::move(*bytes);
}

}  // namespace pelmora::api
