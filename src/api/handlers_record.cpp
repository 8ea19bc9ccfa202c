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

void Api::handleBackups(const Request& request, Response& response) {
  if (!internal::isGet(request)) return writeError(response, 405, internal::kMethodNotAllowed);
  backup::State state;
  if (options_.backups) state = options_.backups->Current();
  writeJSON(
      response, 200,
      Assembled({{"folder", state.Folder},
                 {"last", state.Last ? ToJson(*state.Last) : ordered_json(nullptr)},
                 {"error", state.Error ? ordered_json(*state.Error) : ordered_json(nullptr)}}));
}

}  // namespace pelmora::api
