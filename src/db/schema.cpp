#include "db/schema.h"

namespace pelmora::db {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS elections (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL DEFAULT '',
  open INTEGER NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT '',
  roll_imported_at TEXT,
  opened_at TEXT,
  closed_at TEXT
);
CREATE TABLE IF NOT EXISTS positions (
  id TEXT PRIMARY KEY,
  election_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  scope TEXT NOT NULL DEFAULT 'all',
  ord INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS candidates (
  id TEXT PRIMARY KEY,
  position_id TEXT NOT NULL,
  name TEXT NOT NULL,
  grade TEXT NOT NULL DEFAULT '',
  course TEXT NOT NULL DEFAULT '',
  photo TEXT NOT NULL DEFAULT '',
  ord INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS courses (
  election_id INTEGER NOT NULL,
  grade TEXT NOT NULL,
  name TEXT NOT NULL,
  ord INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS students (
  election_id INTEGER NOT NULL,
  id TEXT NOT NULL,
  grade TEXT NOT NULL DEFAULT '',
  course TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  has_voted INTEGER NOT NULL DEFAULT 0,
  ord INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (election_id, id)
);
CREATE TABLE IF NOT EXISTS votes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  election_id INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS vote_choices (
  vote_id INTEGER NOT NULL REFERENCES votes(id) ON DELETE CASCADE,
  position_id TEXT NOT NULL,
  candidate_id TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (vote_id, position_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS accounts (
  user TEXT PRIMARY KEY,
  salt TEXT NOT NULL,
  hash TEXT NOT NULL,
  role TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS meta (
  k TEXT PRIMARY KEY,
  v TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS stations (
  ip TEXT PRIMARY KEY,
  label TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL DEFAULT ''
);
)sql";

// What voting leaves on record: the opening record of each election (the
// configuration it was opened with, sealed) and every opening and closing.
// Files written before these tables existed gain them empty.
constexpr const char* kVotingRecordTables = R"sql(
CREATE TABLE IF NOT EXISTS opening_records (
  election_id INTEGER PRIMARY KEY,
  opened_at TEXT NOT NULL,
  students INTEGER NOT NULL,
  ballots INTEGER NOT NULL,
  seal TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS voting_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  election_id INTEGER NOT NULL,
  at TEXT NOT NULL,
  kind TEXT NOT NULL,
  user TEXT NOT NULL,
  ballots INTEGER NOT NULL
);
)sql";

// The paper count that the jury types after the close: ballots per
// candidate (or "", blank) of a position among the paper voters of one grade
// ("" for a position of the whole school). Nothing in it names a student or
// a time; only counts above 0 are kept.
constexpr const char* kPaperCountTable = R"sql(
CREATE TABLE IF NOT EXISTS paper_counts (
  election_id INTEGER NOT NULL,
  position_id TEXT NOT NULL,
  grade TEXT NOT NULL,
  candidate_id TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (election_id, position_id, grade, candidate_id)
) WITHOUT ROWID;
)sql";

// A rehearsal of the day before the first opening: one row while it runs
// (running 1) or has ended and is not yet erased (running 0), with the
// election's opening and closing times from before it, which its erasure
// puts back. Every ballot and mark of an election with a row is the
// rehearsal's: a rehearsal starts only on an empty ballot box.
constexpr const char* kRehearsalTable = R"sql(
CREATE TABLE IF NOT EXISTS rehearsals (
  election_id INTEGER PRIMARY KEY,
  running INTEGER NOT NULL,
  started_at TEXT NOT NULL,
  opened_at_before TEXT,
  closed_at_before TEXT
);
)sql";

// The choices of a file written before they were kept in ballot order: a
// row number of their own grew with each insert and so gave the order of
// casting. The rows move, in one transaction, into a table keyed by ballot
// and position; a position chosen twice keeps the row the old reading kept
// (the last one in row order), so every election loads, and seals, as
// before. Rows of no ballot belonged to no election and are left behind.
constexpr const char* kChoicesInBallotOrder = R"sql(
CREATE TABLE vote_choices_in_ballot_order (
  vote_id INTEGER NOT NULL REFERENCES votes(id) ON DELETE CASCADE,
  position_id TEXT NOT NULL,
  candidate_id TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (vote_id, position_id)
) WITHOUT ROWID;
INSERT OR REPLACE INTO vote_choices_in_ballot_order(vote_id,position_id,candidate_id)
  SELECT vote_id,position_id,candidate_id FROM vote_choices
  WHERE vote_id IN (SELECT id FROM votes) ORDER BY vote_id, rowid;
DROP TABLE vote_choices;
ALTER TABLE vote_choices_in_ballot_order RENAME TO vote_choices;
)sql";

// Whether vote_choices still has a row number of its own.
Result<bool> choicesHaveRowNumbers(Conn& conn) {
  Statement table = conn.Prepare("SELECT wr FROM pragma_table_list WHERE name='vote_choices'");
  switch (table.Next()) {
    case Statement::Step::kRow:
      return table.Int(0) == 0;
    case Statement::Step::kDone:
      return false;
    case Statement::Step::kError:
      break;
  }
  return table.status();
}

Status keepChoicesInBallotOrder(Conn& conn) {
  Result<bool> old_form = choicesHaveRowNumbers(conn);
  if (!old_form.ok()) return old_form.status();
  if (!old_form.value()) return Status::Ok();
  Transaction transaction(conn);
  if (!transaction.status().ok()) return transaction.status();
  if (Status status = conn.Exec(kChoicesInBallotOrder); !status.ok()) return status;
  return transaction.Commit();
}

}  // namespace

Status ensureColumn(Conn& conn, const std::string& table, const std::string& column,
                    const std::string& definition) {
  Statement info = conn.Prepare("PRAGMA table_info(" + table + ")");
  Statement::Step step;
  while ((step = info.Next()) == Statement::Step::kRow) {
    if (info.TextView(1) == column) return Status::Ok();
  }
  if (step == Statement::Step::kError) return info.status();
  return conn.Exec(("ALTER TABLE " + table + " ADD COLUMN " + definition).c_str());
}

Status PrepareSchema(Conn conn) {
  // A vote acknowledged to a station must survive a power cut: FULL syncs the
  // write-ahead log at every commit. The log pairs each student's mark with
  // the ballot of the same commit, so it is kept short: checkpointed every 64
  // pages (a few dozen ballots) and cut back to that size each time; it is
  // written over from its start after each checkpoint, which costs the disk
  // less than growing it from nothing. Freed space is zeroed, so that no
  // page keeps what a rewritten page once held.
  for (const char* pragma :
       {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", "PRAGMA busy_timeout=5000",
        "PRAGMA synchronous=FULL", "PRAGMA secure_delete=ON", "PRAGMA wal_autocheckpoint=64",
        "PRAGMA journal_size_limit=270336"}) {
    if (Status status = conn.Exec(pragma); !status.ok()) return status;
  }
  if (Status status = conn.Exec(kSchema); !status.ok()) return status;
  if (Status status = keepChoicesInBallotOrder(conn); !status.ok()) return status;
  if (Status status = ensureColumn(conn, "candidates", "photo", "photo TEXT NOT NULL DEFAULT ''");
      !status.ok()) {
    return status;
  }
  if (Status status = ensureColumn(conn, "positions", "scope", "scope TEXT NOT NULL DEFAULT 'all'");
      !status.ok()) {
    return status;
  }
  // Files from before the jury's check-in existed hold elections without it.
  if (Status status =
          ensureColumn(conn, "elections", "check_in", "check_in INTEGER NOT NULL DEFAULT 0");
      !status.ok()) {
    return status;
  }
  // A booth that lost the reply to its vote sends it again with the same
  // key; this digest of the key and the ballot lets that repeat be told from
  // a second vote without keeping anything that names the choices.
  if (Status status = ensureColumn(conn, "students", "cast_digest", "cast_digest TEXT");
      !status.ok()) {
    return status;
  }
  // A booth pairs with the program by a secret of its own; the station keeps
  // only a digest of it, which lets nobody act as the booth.
  if (Status status = ensureColumn(conn, "stations", "pairing", "pairing TEXT"); !status.ok()) {
    return status;
  }
  // A student marked at the jury's table as voting on paper; files from
  // before paper votes have none.
  if (Status status =
          ensureColumn(conn, "students", "on_paper", "on_paper INTEGER NOT NULL DEFAULT 0");
      !status.ok()) {
    return status;
  }
  if (Status status = conn.Exec(kVotingRecordTables); !status.ok()) return status;
  if (Status status = conn.Exec(kPaperCountTable); !status.ok()) return status;
  return conn.Exec(kRehearsalTable);
}

}  // namespace pelmora::db
