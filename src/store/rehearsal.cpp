// The rehearsal: voting opened before the first opening on the real
// configuration, closed, shown, and then erased without a trace.
//
// A rehearsal starts only on an election with no opening record and an
// empty ballot box, and while it exists (running or ended) the election can
// be neither opened nor reconfigured nor left for another: so every ballot
// and every mark of its election is the rehearsal's, and erasing them all
// leaves the election as it was before it started.
#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {

using db::Statement;

const ErrorKind ErrRehearsalPending{"Borra el simulacro antes de abrir la votación."};
const ErrorKind ErrRehearsalSwitch{"Borra el simulacro antes de cambiar de elección."};
const ErrorKind ErrRehearsalLocked{
    "la configuración está bloqueada por el simulacro: termínalo y bórralo para editarla"};
const ErrorKind ErrAlreadyOpened{
    "La votación ya se abrió: el simulacro solo es posible antes de la apertura."};
const ErrorKind ErrRehearsalExists{
    "Ya hay un simulacro: termínalo y bórralo antes de empezar otro."};
const ErrorKind ErrNoRehearsal{"No hay un simulacro."};
const ErrorKind ErrRehearsalRunning{"Termina el simulacro antes de borrarlo."};

Result<RehearsalState> rehearsalState(db::Conn& conn, int64_t election_id) {
  Statement row = conn.Prepare("SELECT running FROM rehearsals WHERE election_id=?");
  row.BindAll(election_id);
  switch (row.Next()) {
    case Statement::Step::kRow:
      return row.Int(0) != 0 ? RehearsalState::kRunning : RehearsalState::kEnded;
    case Statement::Step::kDone:
      return RehearsalState::kNone;
    case Statement::Step::kError:
      break;
  }
  return row.status();
}

namespace {

// Whether the election's voting has begun for real: an opening record, or
// voting open, or ballots in its box. Ballots of an election without a
// record come from an older program; they are real ones, and an erasure
// would take them too.
Result<bool> alreadyOpened(db::Conn& conn, int64_t election_id) {
  Result<bool> recorded = hasOpeningRecord(conn, election_id);
  if (!recorded.ok()) return recorded.status();
  return recorded.value() || votingOpen(conn, election_id) || countBallots(conn, election_id) > 0;
}

}  // namespace

Result<RehearsalStatus> Store::Rehearsal() {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  Result<int64_t> active = titledActive(conn);
  if (!active.ok()) return RehearsalStatus{};
  Result<RehearsalState> state = rehearsalState(conn, active.value());
  if (!state.ok()) return state.status();
  Result<bool> opened = alreadyOpened(conn, active.value());
  if (!opened.ok()) return opened.status();
  return RehearsalStatus{state.value(), state.value() == RehearsalState::kNone && !opened.value()};
}

Status Store::StartRehearsal() {
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  db::Conn conn = db_->Lock();
  Result<int64_t> active = titledActive(conn);
  if (!active.ok()) return active.status();
  const int64_t election_id = active.value();
  db::Transaction transaction(conn);
  if (!transaction.status().ok()) return transaction.status();
  Result<RehearsalState> state = rehearsalState(conn, election_id);
  if (!state.ok()) return state.status();
  if (state.value() != RehearsalState::kNone) return Status::Named(ErrRehearsalExists);
  Result<bool> opened = alreadyOpened(conn, election_id);
  if (!opened.ok()) return opened.status();
  if (opened.value()) return Status::Named(ErrAlreadyOpened);
  const std::string at = now();
  // The times from before go with the row, for the erasure to put back.
  if (Status status = run(conn,
                          "INSERT INTO rehearsals(election_id,running,started_at,opened_at_before,"
                          "closed_at_before) SELECT id,1,?,opened_at,closed_at FROM elections "
                          "WHERE id=?",
                          at, election_id);
      !status.ok()) {
    return status;
  }
  // Opened as on the day, but with no place in the history and no opening
  // record: those belong to the first opening that counts.
  if (Status status =
          run(conn, "UPDATE elections SET open=1, opened_at=? WHERE id=?", at, election_id);
      !status.ok()) {
    return status;
  }
  if (Status status = transaction.Commit(); !status.ok()) return status;
  ++config_generation_;  // the booths' ballot now says it is a rehearsal
  return Status::Ok();
}

Status Store::endRehearsal(db::Conn& conn, int64_t election_id) {
  {
    db::Transaction transaction(conn);
    if (!transaction.status().ok()) return transaction.status();
    if (Status status = run(
            conn, "UPDATE rehearsals SET running=0 WHERE election_id=? AND running=1", election_id);
        !status.ok()) {
      return status;
    }
    if (conn.Changes() == 0) return Status::Named(ErrNoRehearsal);
    if (Status status =
            run(conn, "UPDATE elections SET open=0, closed_at=? WHERE id=?", now(), election_id);
        !status.ok()) {
      return status;
    }
    if (Status status = transaction.Commit(); !status.ok()) return status;
  }
  ++config_generation_;
  forgetCastingOrderAfterClose(conn);
  return Status::Ok();
}

Status Store::EndRehearsal() {
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  db::Conn conn = db_->Lock();
  Result<int64_t> active = titledActive(conn);
  if (!active.ok()) return active.status();
  return endRehearsal(conn, active.value());
}

Result<int64_t> Store::EraseRehearsal(const std::string& by) {
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  db::Conn conn = db_->Lock();
  Result<int64_t> active = titledActive(conn);
  if (!active.ok()) return active.status();
  const int64_t election_id = active.value();
  int64_t ballots = 0;
  {
    db::Transaction transaction(conn);
    if (!transaction.status().ok()) return transaction.status();
    Result<RehearsalState> state = rehearsalState(conn, election_id);
    if (!state.ok()) return state.status();
    if (state.value() == RehearsalState::kNone) return Status::Named(ErrNoRehearsal);
    if (state.value() == RehearsalState::kRunning) return Status::Named(ErrRehearsalRunning);
    ballots = countBallots(conn, election_id);
    for (const char* sql :
         {"DELETE FROM vote_choices WHERE vote_id IN (SELECT id FROM votes WHERE election_id=?)",
          "DELETE FROM votes WHERE election_id=?",
          "UPDATE students SET has_voted=0, on_paper=0, cast_digest=NULL WHERE election_id=?",
          "DELETE FROM paper_counts WHERE election_id=?",
          "UPDATE elections SET open=0, "
          "opened_at=(SELECT opened_at_before FROM rehearsals WHERE election_id=elections.id), "
          "closed_at=(SELECT closed_at_before FROM rehearsals WHERE election_id=elections.id) "
          "WHERE id=?",
          "DELETE FROM rehearsals WHERE election_id=?"}) {
      if (Status status = run(conn, sql, election_id); !status.ok()) return status;
    }
    if (Status status = recordVotingEvent(conn, election_id, now(), kEventRehearsal, by, ballots);
        !status.ok()) {
      return status;
    }
    if (Status status = transaction.Commit(); !status.ok()) return status;
  }
  ++config_generation_;
  // Deleted rows are zeroed where they lay (secure_delete), but the log
  // still holds every page the rehearsal wrote: the rebuild moves what is
  // left into the file and empties the log.
  forgetCastingOrderAfterClose(conn);
  return ballots;
}

}  // namespace pelmora::store
