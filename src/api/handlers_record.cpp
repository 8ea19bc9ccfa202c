// The record of the voting: the opening record with its configuration seal
// and the history of openings and closings, and the state of the automatic
// copies.
#include "api/api.h"
#include "api/internal.h"
#include "api/records_json.h"

namespace pelmora::api {

void Api::handleOpening(const Request& request, Response& response) {
  if (!internal::isGet(request)) return writeError(response, 405, internal::kMethodNotAllowed);
  Result<store::OpeningRecord> record = store_->Opening();
  if (!record.ok()) {
    const Status& status = record.status();
    bool missing = status.Is(store::ErrNoElection) || status.Is(store::ErrNotOpenedYet);
    return writeError(response, missing ? 404 : 500, status.message());
  }
  const store::OpeningRecord& opening = record.value();
  writeJSON(response, 200,
            Assembled({{"openedAt", opening.OpenedAt},
                       {"students", opening.Students},
                       {"ballots", opening.Ballots},
                       {"seal", opening.Seal},
                       {"sealNow", opening.SealNow},
                       {"events", RecordList(opening.Events)}}));
}

namespace {

ordered_json textOrNull(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// What the teacher must do while ballots fail for want of a writable disk.
std::optional<std::string> writeTroubleNotice(const ErrorKind* trouble) {
  if (trouble == &store::ErrDiskFull) {
    return "El disco está lleno: libera espacio para seguir votando";
  }
  if (trouble == &store::ErrReadOnly) {
    return "El archivo de la elección es de solo lectura: permite escribir en él para seguir "
           "votando";
  }
  return std::nullopt;
}

}  // namespace

// The panel's line about the copies, and beside it whether the disk refuses
// ballots: both are about the teacher's disk, and the panel asks for them
// together.
void Api::handleBackups(const Request& request, Response& response) {
  if (!internal::isGet(request)) return writeError(response, 405, internal::kMethodNotAllowed);
  backup::State state;
  if (options_.backups) state = options_.backups->Current();
  writeJSON(response, 200,
            Assembled({{"folder", state.Folder},
                       {"last", state.Last ? ToJson(*state.Last) : ordered_json(nullptr)},
                       {"error", textOrNull(state.Error)},
                       {"skipped", textOrNull(state.Skipped)},
                       {"writeTrouble", textOrNull(writeTroubleNotice(store_->WriteTrouble()))}}));
}

}  // namespace pelmora::api
