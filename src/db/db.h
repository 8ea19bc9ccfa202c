// The database file: one SQLite connection shared by the whole process.
//
// Every use of the connection goes through a Conn, which holds the
// connection's lock for as long as it lives: statements, their result rows
// and transactions all run while one Conn is alive, so the work of one
// caller never interleaves with another's. Take a Conn for one operation and
// let it go at the end; never take a second Conn while holding one.
//
// Thread safety: Database is safe to share between threads; Conn, Statement
// and Transaction belong to the thread that made them.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/status.h"  // Status, Result, also as Status and Result

namespace pelmora::db {

class Conn;
class Database;

// A write that failed because the disk is full ("database or disk is full"),
// or because the file may not be written (read-only). The engine rolls the
// transaction back and the connection stays usable: the same write succeeds
// once there is room.
extern const ErrorKind ErrDiskFull;
extern const ErrorKind ErrReadOnly;

// A prepared statement. Values are bound by position, from 1. Statements
// prepared through a Conn are cached by their text and reset when released.
class Statement {
 public:
  enum class Step { kRow, kDone, kError };

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, const std::string& text) {
    return Bind(index, std::string_view(text));
  }
  Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }

  // Binds every argument in order, starting at position 1.
  template <typename... Args>
  Statement& BindAll(const Args&... args) {
    int index = 0;
    (Bind(++index, args), ...);
    return *this;
  }

  // Advances to the next row. After kError, status() holds the engine's text.
  Step Next();
  // Runs the statement to its end, for statements that return no rows.
  Status Run();

  bool IsNull(int column) const;
  int64_t Int(int column) const;
  std::string Text(int column) const;
  std::string_view TextView(int column) const;  // valid until the next Next()

  const Status& status() const { return status_; }

 private:
  friend class Conn;
  Statement(sqlite3_stmt* stmt, bool cached, bool* in_use);

  sqlite3_stmt* stmt_;
  bool cached_;
  bool* in_use_;  // the cache's flag, cleared on release; null when not cached
  Status status_;
};

// Exclusive use of the connection. Obtained from Database::Lock().
class Conn {
 public:
  Conn(Conn&&) = default;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Prepares `sql`. On failure the returned statement reports the error from
  // its first Next() or Run(). `sql` must be fixed text: values go in binds.
  Statement Prepare(std::string_view sql);
  // Runs fixed SQL text (one or more statements) that takes no values.
  Status Exec(const char* sql);
  // Copies every commit of the write-ahead log into the database file and
  // truncates the log to nothing. Fails while another program reads the file.
  Status CheckpointLog();
  // CheckpointLog that waits at most `wait`, instead of the busy timeout,
  // for a reader (a copy being written) or another program that holds the
  // log (not at all when `wait` is 0 or less); past that it copies what it
  // can and fails. For callers that hold what votes wait for (no wait at
  // all), or that must end in time.
  Status CheckpointLogWaitingAtMost(std::chrono::milliseconds wait);
  Status CheckpointLogWithoutWaiting() {
    return CheckpointLogWaitingAtMost(std::chrono::milliseconds(0));
  }
  int64_t LastInsertRowId() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t Changes() const;

 private:
  friend class Database;
  Conn(Database* db, std::unique_lock<std::mutex> lock) : db_(db), lock_(std::move(lock)) {}
  Database* db_;
  std::unique_lock<std::mutex> lock_;
};

// A transaction on a Conn. Begins in the constructor; rolls back in the
// destructor unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(Conn& conn);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // The outcome of BEGIN: when not ok, the transaction is not open.
  const Status& status() const { return begin_; }
  Status Commit();

 private:
  Conn& conn_;
  Status begin_;
  bool open_ = false;
};

class Database {
 public:
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Waits for the connection and returns exclusive use of it.
  Conn Lock();

  // Writes a compacted copy of the whole file to `path`, which must not exist
  // or be empty. The copy is read on a read-only connection of its own, as one
  // snapshot of the last commit: the shared connection is never held for it,
  // so writers go on while it runs and the copy never holds half a write.
  // The copy uses the plain rollback journal: it stays one file, even when
  // read.
  Status CopyTo(const std::string& path);

 private:
  friend class Conn;
  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  friend Result<std::shared_ptr<Database>> Open(const std::string& path);
  friend Result<std::shared_ptr<Database>> OpenReadOnly(const std::string& path);
  Database(sqlite3* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  sqlite3* handle_;
  const std::string path_;
  std::mutex mu_;
  std::map<std::string, CachedStatement, std::less<>> cache_;  // REQUIRES: mu_ held
};

// Opens (creating when missing) the database file at `path`, sets the
// connection options (write-ahead log, foreign keys, busy timeout, full
// sync) and creates or migrates the schema. On failure no connection stays
// open and the engine's text is returned.
Result<std::shared_ptr<Database>> Open(const std::string& path);

// Opens an existing database file (a copy, say) for reading only: no option
// is set and nothing in the file is created or migrated.
Result<std::shared_ptr<Database>> OpenReadOnly(const std::string& path);

}  // namespace pelmora::db
