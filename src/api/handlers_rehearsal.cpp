// The rehearsal of the day: its state, and starting, ending and erasing it.
#include "api/api.h"
#include "api/internal.h"
#include "election/election.h"

namespace pelmora::api {
namespace {

using internal::decodeBody;
using internal::kBadData;

constexpr std::string_view kUnknownAction =
    "acción desconocida: el simulacro se inicia («start»), se termina («end») o se borra "
    "(«erase»)";

const char* stateName(store::RehearsalState state) {
  switch (state) {
    case store::RehearsalState::kRunning:
      return "running";
    case store::RehearsalState::kEnded:
      return "ended";
    case store::RehearsalState::kNone:
      break;
  }
  return "none";
}

// A refusal by the state of the election is a conflict; a missing election
// or a failing disk is not.
int refusalCode(const Status& status) {
  for (const ErrorKind* conflict : {&store::ErrAlreadyOpened, &store::ErrRehearsalExists,
                                    &store::ErrNoRehearsal, &store::ErrRehearsalRunning}) {
    if (status.Is(*conflict)) return 409;
  }
  return status.Is(store::ErrNoElection) ? 400 : 500;
}

}  // namespace

void Api::handleRehearsal(const Request& request, Response& response) {
  if (internal::isGet(request)) return writeRehearsal(response, std::nullopt);
  if (!internal::isPost(request)) return writeError(response, 405, internal::kMethodNotAllowed);
  std::string action;
  bool ok =
      decodeBody(request, [&](election::FieldReader& fields) { action = fields.Text("action"); });
  if (!ok) return writeError(response, 400, kBadData);
  if (action == "start") {
    // What opening asks of the set-up, a rehearsal asks too: it tries the day.
    if (refusedOpening(response)) return;
    Status status = store_->StartRehearsal();
    if (!status.ok()) return writeError(response, refusalCode(status), status.message());
    return writeRehearsal(response, std::nullopt);
  }
  if (action == "end") {
    Status status = store_->EndRehearsal();
    if (!status.ok()) return writeError(response, refusalCode(status), status.message());
    votingClosed();
    return writeRehearsal(response, std::nullopt);
  }
  if (action == "erase") return eraseRehearsal(request, response);
  writeError(response, 400, kUnknownAction);
}

void Api::eraseRehearsal(const Request& request, Response& response) {
  Result<int64_t> erased = int64_t{0};
  auto erase = [&] {
    erased = store_->EraseRehearsal(actor(request));
    return erased.ok();
  };
  // The copies made while the rehearsal existed hold its ballots: they go
  // with it, and none is made meanwhile from the file before the erasure.
  if (options_.backups) {
    options_.backups->EraseWithRehearsalCopies(erase);
  } else {
    erase();
  }
  if (!erased.ok()) {
    return writeError(response, refusalCode(erased.status()), erased.status().message());
  }
  // Whoever was checked in came for the rehearsal.
  checkIns_.Clear();
  writeRehearsal(response, erased.value());
}

void Api::writeRehearsal(Response& response, std::optional<int64_t> erased) {
  Result<store::RehearsalStatus> rehearsal = store_->Rehearsal();
  if (!rehearsal.ok()) return writeError(response, 500, rehearsal.status().message());
  ordered_json possible = rehearsal.value().Possible;
  ordered_json state = stateName(rehearsal.value().State);
  writeJSON(response, 200,
            erased ? Assembled({{"erased", *erased}, {"possible", possible}, {"state", state}})
                   : Assembled({{"possible", possible}, {"state", state}}));
}

}  // namespace pelmora::api
