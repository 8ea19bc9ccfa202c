// The store itself, the active election and the list of elections.
#include <charconv>
#include <string>

#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {

using db::Statement;

// Covers three cases below: no active election, an active one still without a title, and a
// selected id that is not in the table.
const ErrorKind ErrNoElection{"no hay una elección creada"};
const ErrorKind ErrConfigLocked{
    "la configuración está bloqueada: cierra la votación y elimínala o crea una nueva elección; "
    "ya tiene votos o está abierta"};
const ErrorKind ErrVotingClosed{"la votación está cerrada"};
const ErrorKind ErrNotOnRoll{"el estudiante no está en la lista"};
const ErrorKind ErrAlreadyVoted{"ese estudiante ya votó"};
const ErrorKind ErrStillOpen{"Cierra la votación antes de cambiar de elección."};
const ErrorKind ErrInvalidBallot{
    "la papeleta no corresponde a esta elección: revisa los cargos y candidatos"};

Store::Store(std::shared_ptr<db::Database> database) : db_(std::move(database)) {}

// Takes a single step and reads its first column. A failed step gives the fallback just as an
// empty result does.
int64_t firstInt(Statement& statement, int64_t fallback) {
  return statement.Next() == Statement::Step::kRow ? statement.Int(0) : fallback;
}

namespace {

// A damaged value parses as -1, which no election has (ids start at 1).
int64_t parseElectionID(std::string_view text) {
  // std::from_chars accepts a minus sign but no plus, so one leading plus is dropped first: "+7"
  // gives 7, while "++7" still fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole text must be a number. "12x" stops at the x and gives -1, as do empty text and a
  // value too large for 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) return -1;
  return id;
}

bool electionExists(db::Conn& conn, int64_t id) {
  Statement count = conn.Prepare("SELECT COUNT(*) FROM elections WHERE id=?");
  count.BindAll(id);
  return firstInt(count, 0) > 0;
}

// The row starts without a real title; replaceBasics sets one later. The new id is read on the
// connection the caller still holds, so no other insert can come between.
Result<int64_t> insertUntitledElection(db::Conn& conn) {
  Statement insert = conn.Prepare("INSERT INTO elections(title,created_at) VALUES('',?)");
  if (Status status = insert.BindAll(now()).Run(); !status.ok()) return status;
  return conn.LastInsertRowId();
}

}  // namespace

// Returns 0 for no active election: when nothing is recorded, when the value is damaged, or when
// it names an election that is gone. A recorded "12x" parses as -1, matches no row and so gives 0.
int64_t activeID(db::Conn& conn) {
  std::string recorded;
  {
    Statement read = conn.Prepare("SELECT v FROM meta WHERE k='active_election_id'");
    if (read.Next() != Statement::Step::kRow) return 0;
    recorded = read.Text(0);
  }
  int64_t id = parseElectionID(recorded);
  return electionExists(conn, id) ? id : 0;
}

// The id is kept as decimal text, the form parseElectionID reads back, and replaces the one
// recorded before.
void setActive(db::Conn& conn, int64_t id) {
  Statement write = conn.Prepare("INSERT OR REPLACE INTO meta(k,v) VALUES('active_election_id',?)");
  (void)write.BindAll(std::to_string(id)).Run();
}

// writeConfiguration calls this before it opens its transaction, so an election created here is
// not undone when the write that follows fails.
Result<int64_t> ensureActive(db::Conn& conn) {
  if (int64_t id = activeID(conn); id != 0) return id;
  Result<int64_t> created = insertUntitledElection(conn);
  if (created.ok()) setActive(conn, created.value());
  return created;
}

// Stricter than activeID: an election that ensureActive has just created does not pass until it
// has a title.
Result<int64_t> titledActive(db::Conn& conn) {
  int64_t election_id = activeID(conn);
  if (election_id == 0) return Status::Named(ErrNoElection);
  Statement title = conn.Prepare("SELECT title FROM elections WHERE id=?");
  title.BindAll(election_id);
  if (title.Next() != Statement::Step::kRow || title.TextView(0).empty()) {
    return Status::Named(ErrNoElection);
  }
  return election_id;
}

// An id without a row reads as closed, so passing the 0 that activeID returns for no election is
// harmless.
bool votingOpen(db::Conn& conn, int64_t election_id) {
  Statement read = conn.Prepare("SELECT open FROM elections WHERE id=?");
  read.BindAll(election_id);
  return firstInt(read, 0) != 0;
}

Status configLocked(db::Conn& conn, int64_t election_id) {
  Result<RehearsalState> rehearsal = rehearsalState(conn, election_id);
  // Tested first, so that a rehearsal is reported with its own error and not as a locked
  // configuration.
  if (rehearsal.ok() && rehearsal.value() != RehearsalState::kNone) {
    return Status::Named(ErrRehearsalLocked);
  }
  // A vote on paper leaves no ballot in the box, but is a vote all the same:
  // a new roll or set of positions would take its mark.
  Statement paper =
      conn.Prepare("SELECT COUNT(*) FROM students WHERE election_id=? AND on_paper=1");
  paper.BindAll(election_id);
  // One of the three is enough: a closed election with no ballots but one student marked as voting
  // on paper is still locked. replaceBasics relies on this when it clears the voters' marks
  // without deleting votes.
  return votingOpen(conn, election_id) || countBallots(conn, election_id) > 0 ||
                 firstInt(paper, 0) > 0
             ? Status::Named(ErrConfigLocked)
             : Status::Ok();
}

Result<int64_t> Store::CreateElection() {
  // The store's mutex comes first and the connection second, as in SelectElection and the
  // configuration writes. Taking them in the opposite order elsewhere could deadlock.
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  // Advanced before the checks, so it moves on even when the call is then refused.
  ++config_generation_;
  db::Conn conn = db_->Lock();
  if (int64_t previous = activeID(conn); previous != 0) {
    // Its copies would go on holding the rehearsal's ballots after the
    // erasure, which could no longer tell them from the new election's.
    Result<RehearsalState> rehearsal = rehearsalState(conn, previous);
    if (!rehearsal.ok()) return rehearsal.status();
    if (rehearsal.value() != RehearsalState::kNone) return Status::Named(ErrRehearsalSwitch);
    // As selecting: the open election would be left taking no ballots, and
    // never closed by anyone.
    if (votingOpen(conn, previous)) return Status::Named(ErrStillOpen);
  }
  Result<int64_t> created = insertUntitledElection(conn);
  // Only a successful insert changes the active election; after a failed one the previous election
  // stays active.
  if (created.ok()) setActive(conn, created.value());
  return created;
}

Status Store::SelectElection(int64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  ++config_generation_;
  db::Conn conn = db_->Lock();
  // Checked before the state of the active election, so an unknown id gives ErrNoElection even
  // while voting is open.
  if (!electionExists(conn, id)) return Status::Named(ErrNoElection);
  // An open election left in the background would go on taking no ballots
  // and never be closed, its closing copy never made.
  if (int64_t active = activeID(conn); active != id) {
    // Here the open test precedes the rehearsal test, the reverse of CreateElection, so an open
    // rehearsal is reported as still open.
    if (votingOpen(conn, active)) return Status::Named(ErrStillOpen);
    Result<RehearsalState> rehearsal = rehearsalState(conn, active);
    if (!rehearsal.ok()) return rehearsal.status();
    if (rehearsal.value() != RehearsalState::kNone) return Status::Named(ErrRehearsalSwitch);
  }
  // Selecting the election that is already active skips both refusals and just records the same id
  // again.
  setActive(conn, id);
  return Status::Ok();
}

std::optional<std::vector<Summary>> Store::ListElections() {
  db::Conn conn = db_->Lock();
  // Read under the same hold of the connection as the list, so the Active flag fits the rows. With
  // no active election it is 0 and no summary is marked.
  int64_t active = activeID(conn);
  Statement query = conn.Prepare(
      "SELECT id,title,open,created_at,"
      "(SELECT COUNT(*) FROM votes v WHERE v.election_id=elections.id),"
      "(SELECT COUNT(*) FROM students st WHERE st.election_id=elections.id AND st.has_voted=1),"
      "(SELECT COUNT(*) FROM students st WHERE st.election_id=elections.id) "
      "FROM elections WHERE title<>'' ORDER BY id DESC");
  std::vector<Summary> summaries;
  Statement::Step step;
  while ((step = query.Next()) == Statement::Step::kRow) {
    Summary summary;
    // The column numbers follow the order of the SELECT list, subqueries included, so a column
    // added in the middle shifts those after it.
    summary.ID = query.Int(0);
    summary.Title = query.Text(1);
    summary.Open = query.Int(2) != 0;
    summary.CreatedAt = query.Text(3);
    summary.Votes = query.Int(4);
    summary.Voters = query.Int(5);
    summary.Students = query.Int(6);
    summary.Active = summary.ID == active;
    summaries.push_back(std::move(summary));
  }
  // Nothing stands both for a failed read and for no titled election, unlike ListWithoutRole,
  // which returns an empty list for no match.
  if (step == Statement::Step::kError || summaries.empty()) return std::nullopt;
  return summaries;
}

}  // namespace pelmora::store
