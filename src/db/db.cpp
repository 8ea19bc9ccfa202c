/*
 * Runs SQL on one SQLite connection that threads take turns to use, and turns the engine's result
 * codes into Status values. A caller takes a Conn from Database::Lock, prepares a Statement,
 * binds, steps and releases it before the Conn goes, since the release writes to the cache that
 * the Conn's lock guards. A prepare error travels inside the Statement and surfaces at its first
 * step. CopyTo stands apart: it reads the file through a connection of its own and needs neither
 * the lock nor the cache.
 */
#include "db/db.h"

#include <algorithm>
#include <utility>

#include "db/schema.h"

namespace pelmora::db {

// Status::Is compares addresses, so this must stay one object for the whole program; the extern
// declaration in the header gives the constant external linkage.
const ErrorKind ErrDiskFull{
    "No hay espacio en el disco del computador del docente: el cambio no se guardó."};
const ErrorKind ErrReadOnly{
    "El archivo de la elección es de solo lectura en el computador del docente: el cambio no "
    "se guardó."};

namespace {

// How long the engine waits for another program that holds the file; the
// schema sets the same on the shared connection.
constexpr int kBusyMilliseconds = 5000;

// The engine's failure `rc` on `handle` as a Status: named when the disk or
// the file refused the write, so that callers can tell the teacher what to
// do; otherwise the engine's own text.
Status engineError(sqlite3* handle, int rc, const char* message) {
  // The low byte of an extended result code is its primary code: 1032 (8 + 4 * 256) gives 8,
  // SQLITE_READONLY, so the detailed variants get the same name.
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return Status::Named(ErrDiskFull);
    case SQLITE_READONLY:
      return Status::Named(ErrReadOnly);
    default:
      return Status::Error(message != nullptr ? message : sqlite3_errmsg(handle));
  }
}

}  // namespace

Statement::Statement(sqlite3_stmt* stmt, bool cached, bool* in_use)
    : stmt_(stmt), cached_(cached), in_use_(in_use) {}

// The source is left with a null stmt_, so its destructor returns early and the statement is
// released once, by the new owner.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      cached_(other.cached_),
      in_use_(std::exchange(other.in_use_, nullptr)),
      status_(std::move(other.status_)) {}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (cached_) {
    // The reset ends the statement's run, so a query left halfway stops holding its read of the
    // file. The flag is cleared last, once the statement is ready for the next Prepare of the same
    // text.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (in_use_ != nullptr) *in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

Statement& Statement::Bind(int index, int64_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  if (stmt_ != nullptr) {
    // SQLITE_TRANSIENT makes the engine copy the text at once, so the caller's string may be gone
    // before the first step.
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  return *this;
}

Statement::Step Statement::Next() {
  if (stmt_ == nullptr) return Step::kError;  // status_ holds the prepare error
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return Step::kRow;
  if (rc == SQLITE_DONE) return Step::kDone;
  status_ = engineError(sqlite3_db_handle(stmt_), rc, nullptr);
  return Step::kError;
}

Status Statement::Run() {
  Step step;
  while ((step = Next()) == Step::kRow) {
  }
  return step == Step::kDone ? Status::Ok() : status_;
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string_view Statement::TextView(int column) const {
  // The text is asked for before its length, because this call may convert the value to UTF-8 and
  // so change the byte count. NULL and an empty text both come out empty; IsNull tells them apart.
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::string Statement::Text(int column) const { return std::string(TextView(column)); }

// A text not yet cached is compiled and kept; a cached one that is free is handed out again. If
// the cached one is still in use, as when a loop over its rows prepares the same text, a second
// statement is compiled outside the cache and finalized on release.
Statement Conn::Prepare(std::string_view sql) {
  auto it = db_->cache_.find(sql);
  if (it != db_->cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Statement(it->second.stmt, true, &it->second.in_use);
  }
  sqlite3_stmt* stmt = nullptr;
  bool cache = it == db_->cache_.end();
  int rc = sqlite3_prepare_v3(db_->handle_, sql.data(), static_cast<int>(sql.size()),
                              cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    Statement failed(nullptr, false, nullptr);
    failed.status_ = Status::Error(sqlite3_errmsg(db_->handle_));
    return failed;
  }
  if (!cache) return Statement(stmt, false, nullptr);
  auto& entry = db_->cache_[std::string(sql)];
  entry.stmt = stmt;
  entry.in_use = true;
  // The Statement keeps a pointer into the cache entry. It stays valid as the cache grows because
  // std::map does not move its elements.
  return Statement(stmt, true, &entry.in_use);
}

Status Conn::Exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_->handle_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return Status::Ok();
  Status status = engineError(db_->handle_, rc, message);
  sqlite3_free(message);
  return status;
}

Status Conn::CheckpointLog() {
  const int result = sqlite3_wal_checkpoint_v2(db_->handle_, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                               nullptr, nullptr);
  if (result == SQLITE_OK) return Status::Ok();
  return Status::Error(sqlite3_errstr(result));
}

Status Conn::CheckpointLogWaitingAtMost(std::chrono::milliseconds wait) {
  // The timeout belongs to the shared connection, so it is put back below whatever the outcome. A
  // wait of 20000 ms is cut to 5000, and one of -3 becomes 0, which turns waiting off.
  sqlite3_busy_timeout(db_->handle_,
                       static_cast<int>(std::clamp<int64_t>(wait.count(), 0, kBusyMilliseconds)));
  Status status = CheckpointLog();
  sqlite3_busy_timeout(db_->handle_, kBusyMilliseconds);
  return status;
}

int64_t Conn::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_->handle_); }

int64_t Conn::Changes() const { return sqlite3_changes64(db_->handle_); }

// IMMEDIATE takes the write lock at the start, so a busy file is reported here and not at a write
// halfway through.
Transaction::Transaction(Conn& conn) : conn_(conn), begin_(conn.Exec("BEGIN IMMEDIATE")) {
  open_ = begin_.ok();
}

Transaction::~Transaction() {
  if (open_) conn_.Exec("ROLLBACK");
}

Status Transaction::Commit() {
  if (!open_) return begin_.ok() ? Status::Error("la transacción ya terminó") : begin_;
  Status status = conn_.Exec("COMMIT");
  // A failed COMMIT leaves open_ true, so the destructor still rolls back.
  if (status.ok()) open_ = false;
  return status;
}

Database::~Database() {
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
  sqlite3_close_v2(handle_);
}

Conn Database::Lock() { return Conn(this, std::unique_lock<std::mutex>(mu_)); }

namespace {

// Opens the file with `flags`; on failure no handle stays open.
Result<sqlite3*> openHandle(const std::string& path, int flags) {
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The engine usually hands back a handle even when opening fails, and the message lives in it,
    // so it is copied before the close.
    std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    return Status::Error(message);
  }
  return handle;
}

// The copy keeps the write-ahead-log mode of its source, in which even a
// read-only look leaves "-wal" and "-shm" files beside it; a copy is one
// file, so it goes back to the plain journal.
Status useRollbackJournal(const std::string& path) {
  // Without SQLITE_OPEN_CREATE a missing copy is an error, not a new empty database.
  Result<sqlite3*> opened = openHandle(path, SQLITE_OPEN_READWRITE);
  if (!opened.ok()) return opened.status();
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> handle(opened.value(), sqlite3_close_v2);
  if (sqlite3_exec(handle.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return Status::Error(sqlite3_errmsg(handle.get()));
  }
  return Status::Ok();
}

}  // namespace

Status Database::CopyTo(const std::string& path) {
  Result<sqlite3*> reader = openHandle(path_, SQLITE_OPEN_READONLY);
  if (!reader.ok()) return reader.status();
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> handle(reader.value(), sqlite3_close_v2);
  // Another process (the sqlite3 shell) may hold the file for a moment.
  sqlite3_busy_timeout(handle.get(), kBusyMilliseconds);
  sqlite3_stmt* vacuum = nullptr;
  Status status;
  if (sqlite3_prepare_v2(handle.get(), "VACUUM INTO ?", -1, &vacuum, nullptr) != SQLITE_OK) {
    status = Status::Error(sqlite3_errmsg(handle.get()));
  } else {
    // The path goes in as a bound value, so a quote in a folder name cannot break the SQL.
    sqlite3_bind_text64(vacuum, 1, path.data(), path.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (sqlite3_step(vacuum) != SQLITE_DONE) status = Status::Error(sqlite3_errmsg(handle.get()));
  }
  sqlite3_finalize(vacuum);
  if (!status.ok()) return status;
  return useRollbackJournal(path);
}

Result<std::shared_ptr<Database>> OpenReadOnly(const std::string& path) {
  Result<sqlite3*> handle = openHandle(path, SQLITE_OPEN_READONLY);
  if (!handle.ok()) return handle.status();
  return std::shared_ptr<Database>(new Database(handle.value(), path));
}

Result<std::shared_ptr<Database>> Open(const std::string& path) {
  Result<sqlite3*> handle = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!handle.ok()) return handle.status();
  std::shared_ptr<Database> db(new Database(handle.value(), path));
  // The temporary Conn is gone by the end of this statement, so the mutex is free before a failure
  // destroys the Database or a caller locks it.
  Status status = PrepareSchema(db->Lock());
  if (!status.ok()) return status;  // the last reference closes the connection
  return db;
}

}  // namespace pelmora::db
