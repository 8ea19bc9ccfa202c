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
  candidate_id TEXT NOT NULL DEFAULT ''
);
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
  // write-ahead log at every commit.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON",
                             "PRAGMA busy_timeout=5000", "PRAGMA synchronous=FULL"}) {
    if (Status status = conn.Exec(pragma); !status.ok()) return status;
  }
  if (Status status = conn.Exec(kSchema); !status.ok()) return status;
  if (Status status = ensureColumn(conn, "candidates", "photo", "photo TEXT NOT NULL DEFAULT ''");
      !status.ok()) {
    return status;
  }
  if (Status status = ensureColumn(conn, "positions", "scope", "scope TEXT NOT NULL DEFAULT 'all'");
      !status.ok()) {
    return status;
  }
  return conn.Exec(kVotingRecordTables);
}

}  // namespace pelmora::db
