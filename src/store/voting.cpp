// Opening and closing, casting one ballot, and turnout.
#include <array>
#include <chrono>
#include <cstring>

#include "platform/platform.h"
#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {

Status checkpointLog(db::Conn& conn) { return conn.Exec("PRAGMA wal_checkpoint(TRUNCATE)"); }

Status forgetCastingOrder(db::Conn& conn) {
  if (Status status = conn.Exec("VACUUM"); !status.ok()) return status;
  return checkpointLog(conn);
}

namespace {

using db::Statement;

// The longest the write-ahead log holds ballots while votes keep coming.
constexpr std::chrono::seconds kLogHistory{60};

// Draws for a fresh ballot id before giving up; two 63-bit draws meeting an
// existing id in a row means something other than chance is at work.
constexpr int kBallotIDAttempts = 4;

// A ballot id must not reveal the order of casting, or whoever watched the
// booth could pair students with ballots: a random positive 63-bit integer.
std::optional<int64_t> randomBallotID() {
  for (;;) {
    std::array<uint8_t, 8> bytes{};
    if (!platform::RandomBytes(bytes.data(), bytes.size())) return std::nullopt;
    uint64_t value = 0;
    for (uint8_t byte : bytes) value = (value << 8) | byte;
    int64_t id = static_cast<int64_t>(value & 0x7fffffffffffffffULL);
    if (id != 0) return id;
  }
}

bool ballotIDTaken(db::Conn& conn, int64_t id) {
  Statement count = conn.Prepare("SELECT COUNT(*) FROM votes WHERE id=?");
  count.BindAll(id);
  return firstInt(count, 0) > 0;
}

// Inserts the ballot row under a fresh random id and returns that id.
Result<int64_t> insertBallot(db::Conn& conn, int64_t election_id) {
  Status failure = Status::Error("no se pudo guardar la papeleta");
  for (int attempt = 0; attempt < kBallotIDAttempts; ++attempt) {
    std::optional<int64_t> id = randomBallotID();
    if (!id) return Status::Error("no se pudo generar un número de papeleta seguro");
    Statement insert = conn.Prepare("INSERT INTO votes(id,election_id) VALUES(?,?)");
    failure = insert.BindAll(*id, election_id).Run();
    if (failure.ok()) return *id;
    // Only a collision with an existing ballot is worth another draw.
    if (!ballotIDTaken(conn, *id)) return failure;
  }
  return failure;
}

// Whether every choice names a position of the election and, unless blank,
// one of that position's candidates open to a student of `grade`.
Result<bool> ballotFits(db::Conn& conn, int64_t election_id, const std::string& grade,
                        const std::map<std::string, std::string>& choices) {
  for (const auto& [position_id, candidate_id] : choices) {
    std::string scope;
    {
      Statement position = conn.Prepare("SELECT scope FROM positions WHERE id=? AND election_id=?");
      position.BindAll(position_id, election_id);
      Statement::Step step = position.Next();
      if (step == Statement::Step::kError) return position.status();
      if (step == Statement::Step::kDone) return false;
      scope = position.Text(0);
    }
    if (candidate_id.empty()) continue;  // a blank choice fits any position
    Statement candidate = conn.Prepare("SELECT grade FROM candidates WHERE id=? AND position_id=?");
    candidate.BindAll(candidate_id, position_id);
    Statement::Step step = candidate.Next();
    if (step == Statement::Step::kError) return candidate.status();
    if (step == Statement::Step::kDone) return false;
    if (election::scopeOf(scope) == election::kScopeGrade && candidate.TextView(0) != grade) {
      return false;
    }
  }
  return true;
}

Status storeChoices(db::Conn& conn, int64_t ballot_id,
                    const std::map<std::string, std::string>& choices) {
  for (const auto& [position_id, candidate_id] : choices) {
    Statement insert =
        conn.Prepare("INSERT INTO vote_choices(vote_id,position_id,candidate_id) VALUES(?,?,?)");
    if (Status status = insert.BindAll(ballot_id, position_id, candidate_id).Run(); !status.ok()) {
      return status;
    }
  }
  return Status::Ok();
}

// Whether the student already voted with this very digest: the same ballot
// sent again under the same key.
Result<bool> castBefore(db::Conn& conn, int64_t election_id, const std::string& student_id,
                        const std::string& digest) {
  Statement mark =
      conn.Prepare("SELECT cast_digest FROM students WHERE election_id=? AND id=? AND has_voted=1");
  mark.BindAll(election_id, student_id);
  switch (mark.Next()) {
    case Statement::Step::kRow:
      return !mark.IsNull(0) && platform::ConstantTimeEqual(mark.TextView(0), digest);
    case Statement::Step::kDone:
      return false;
    case Statement::Step::kError:
      break;
  }
  return mark.status();
}

// The part of a ballot that runs inside its transaction: the mark decided by
// has_voted=0 in the update, with the cast's digest (NULL without a key), then
// the ballot with nothing that names the student.
Status markAndStore(db::Conn& conn, int64_t election_id, const std::string& student_id,
                    const std::map<std::string, std::string>& choices, const std::string& digest) {
  Result<RollEntry> student = lookUpStudent(conn, election_id, student_id);
  if (!student.ok()) return student.status();
  if (!student.value().found) return Status::Named(ErrNotOnRoll);
  Result<bool> fits = ballotFits(conn, election_id, student.value().grade, choices);
  if (!fits.ok()) return fits.status();
  if (!fits.value()) return Status::Named(ErrInvalidBallot);
  {
    Statement mark = conn.Prepare(
        "UPDATE students SET has_voted=1, cast_digest=NULLIF(?,'') "
        "WHERE election_id=? AND id=? AND has_voted=0");
    if (Status status = mark.BindAll(digest, election_id, student_id).Run(); !status.ok()) {
      return status;
    }
  }
  if (conn.Changes() == 0) return Status::Named(ErrAlreadyVoted);
  Result<int64_t> ballot = insertBallot(conn, election_id);
  if (!ballot.ok()) return ballot.status();
  return storeChoices(conn, ballot.value(), choices);
}

}  // namespace

Result<RollEntry> lookUpStudent(db::Conn& conn, int64_t election_id,
                                const std::string& student_id) {
  Statement student = conn.Prepare("SELECT grade FROM students WHERE election_id=? AND id=?");
  student.BindAll(election_id, student_id);
  switch (student.Next()) {
    case Statement::Step::kRow:
      return RollEntry{true, student.Text(0)};
    case Statement::Step::kDone:
      return RollEntry{};
    case Statement::Step::kError:
      break;
  }
  return student.status();
}

Status Store::SetOpen(bool open, const std::string& by) {
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  db::Conn conn = db_->Lock();
  Result<int64_t> active = titledActive(conn);
  if (!active.ok()) return active.status();
  const int64_t election_id = active.value();
  Result<RehearsalState> rehearsal = rehearsalState(conn, election_id);
  if (!rehearsal.ok()) return rehearsal.status();
  if (rehearsal.value() != RehearsalState::kNone) {
    if (open) return Status::Named(ErrRehearsalPending);
    // Closing ends a rehearsal that runs, and leaves an ended one as it is:
    // nothing of it enters the history.
    if (rehearsal.value() == RehearsalState::kRunning) return endRehearsal(conn, election_id);
    return Status::Ok();
  }
  // The change, its place in the history and the opening record stand or
  // fall together, so the ballots counted are those of that very moment.
  db::Transaction transaction(conn);
  if (!transaction.status().ok()) return transaction.status();
  std::string at = now();
  {
    Statement update = conn.Prepare(open ? "UPDATE elections SET open=1, opened_at=? WHERE id=?"
                                         : "UPDATE elections SET open=0, closed_at=? WHERE id=?");
    if (Status status = update.BindAll(at, election_id).Run(); !status.ok()) return status;
  }
  int64_t ballots = countBallots(conn, election_id);
  if (Status status = recordVotingEvent(conn, election_id, at, open ? kEventOpening : kEventClosing,
                                        by, ballots);
      !status.ok()) {
    return status;
  }
  if (open) {
    if (Status status = recordFirstOpening(conn, election_id, at, ballots); !status.ok()) {
      return status;
    }
  }
  if (Status status = transaction.Commit(); !status.ok()) return status;
  if (!open) forgetCastingOrderAfterClose(conn);
  return Status::Ok();
}

void Store::forgetCastingOrderAfterClose(db::Conn& conn) {
  // The close stands even if this fails: the next close or backup tries again.
  (void)forgetCastingOrder(conn);
  last_checkpoint_ = std::chrono::steady_clock::now();
}

bool IsCastKey(std::string_view key) {
  if (key.size() < 16 || key.size() > 64) return false;
  for (char c : key) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string CastDigest(std::string_view cast_key,
                       const std::map<std::string, std::string>& choices) {
  std::string text(cast_key);
  text.push_back('\n');
  for (const auto& [position_id, candidate_id] : choices) {
    text.append(platform::Hex(position_id)).push_back(' ');
    text.append(platform::Hex(candidate_id)).push_back('\n');
  }
  return platform::Hex(platform::Sha256(text));
}

Status Store::MarkAndVote(const std::string& student_id,
                          const std::map<std::string, std::string>& choices) {
  Result<CastOutcome> outcome = cast(student_id, choices, "");
  noteCastOutcome(outcome);
  return outcome.status();
}

Result<Store::CastOutcome> Store::CastWithKey(const std::string& student_id,
                                              const std::map<std::string, std::string>& choices,
                                              std::string_view cast_key) {
  Result<CastOutcome> outcome = cast(student_id, choices, CastDigest(cast_key, choices));
  noteCastOutcome(outcome);
  return outcome;
}

bool Store::WasCastWithKey(const std::string& student_id,
                           const std::map<std::string, std::string>& choices,
                           std::string_view cast_key) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  int64_t election_id = activeID(conn);
  if (election_id == 0) return false;
  Result<bool> repeat = castBefore(conn, election_id, student_id, CastDigest(cast_key, choices));
  return repeat.ok() && repeat.value();
}

void Store::noteCastOutcome(const Result<CastOutcome>& outcome) {
  const Status& status = outcome.status();
  if (status.Is(ErrDiskFull)) {
    write_trouble_ = &ErrDiskFull;
  } else if (status.Is(ErrReadOnly)) {
    write_trouble_ = &ErrReadOnly;
  } else if (status.ok() && outcome.value() == CastOutcome::kCounted) {
    write_trouble_ = nullptr;
  }
}

Result<Store::CastOutcome> Store::cast(const std::string& student_id,
                                       const std::map<std::string, std::string>& choices,
                                       const std::string& digest) {
  // Held from the open check to the commit, so that no close slips between.
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  db::Conn conn = db_->Lock();
  int64_t election_id = activeID(conn);
  if (election_id == 0) return Status::Named(ErrNoElection);
  // Before the open check: a booth whose ballot counted just before the close
  // must still learn that it did.
  if (!digest.empty()) {
    Result<bool> repeat = castBefore(conn, election_id, student_id, digest);
    if (!repeat.ok()) return repeat.status();
    if (repeat.value()) return CastOutcome::kRepeated;
  }
  if (!votingOpen(conn, election_id)) return Status::Named(ErrVotingClosed);
  db::Transaction transaction(conn);
  if (!transaction.status().ok()) return transaction.status();
  if (Status status = markAndStore(conn, election_id, student_id, choices, digest); !status.ok()) {
    return status;  // the transaction rolls back: neither mark nor ballot remains
  }
  if (Status status = transaction.Commit(); !status.ok()) return status;
  // The log is checkpointed every few dozen pages anyway; this bounds the
  // time that the last ballots stay in it when votes come slowly.
  auto moment = std::chrono::steady_clock::now();
  if (moment - last_checkpoint_ > kLogHistory) {
    // Never waits for a copy's reader, which would hold back every vote; a
    // vote stored is not undone by a failed checkpoint.
    (void)conn.CheckpointLogWithoutWaiting();
    last_checkpoint_ = moment;
  }
  return CastOutcome::kCounted;
}

Turnout Store::Participation() {
  db::Conn conn = db_->Lock();
  Turnout turnout;
  int64_t election_id = activeID(conn);
  if (election_id == 0) return turnout;
  Statement query = conn.Prepare(
      "SELECT grade,course,SUM(has_voted),COUNT(*) FROM students WHERE election_id=? "
      "GROUP BY grade,course ORDER BY MIN(ord)");
  query.BindAll(election_id);
  Statement::Step step;
  while ((step = query.Next()) == Statement::Step::kRow) {
    CourseParticipation course{query.Text(0), query.Text(1), query.Int(2), query.Int(3)};
    turnout.Voted += course.Voted;
    turnout.Total += course.Total;
    turnout.ByCourse.push_back(std::move(course));
  }
  if (step == Statement::Step::kError) return Turnout{};  // a failed query counts nothing
  return turnout;
}

}  // namespace pelmora::store
