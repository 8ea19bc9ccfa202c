/*
 * Drives voting from several threads and reads the resulting database directly through SQLite.
 * Storm hands out voter indexes from the caller's atomic counter and returns those answered with
 * 200; ReadFile gathers the stored ballots and marks, which a test can compare with that list.
 */
#include "harness/vote_storm.h"

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <thread>

namespace pelmora::testing {
namespace {

struct SqliteCloser {
  void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Calls `row` for every row of the fixed query `sql`; false on an error.
template <typename Row>
bool EachRow(sqlite3* handle, const char* sql, Row row) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
  Statement statement(raw);
  int step;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) row(statement.get());
  // The loop also ends on errors such as a busy or corrupt database, and by then `row` may already
  // have seen some rows.
  return step == SQLITE_DONE;
}

std::string Column(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  // SQL NULL reads as an empty string. The text is copied because SQLite's pointer does not
  // outlive the next step.
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

FileState ReadFile(const std::filesystem::path& file) {
  FileState state;
  sqlite3* raw = nullptr;
  // Without the CREATE flag a missing file is an error, not a new empty database. Write access
  // lets SQLite recover a journal left by a killed program. A failed open usually still yields a
  // handle, whose queries then fail and leave the counts at -1.
  sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, SqliteCloser> handle(raw);
  if (handle == nullptr) return state;
  sqlite3_busy_timeout(handle.get(), 5000);
  // Each problem found is a row of its own, and all are joined into one string.
  EachRow(handle.get(), "PRAGMA integrity_check",
          [&](sqlite3_stmt* row) { state.integrity += Column(row, 0); });
  EachRow(handle.get(), "SELECT COUNT(*) FROM votes",
          [&](sqlite3_stmt* row) { state.ballots = sqlite3_column_int64(row, 0); });
  EachRow(handle.get(),
          "SELECT COUNT(*) FROM vote_choices WHERE vote_id NOT IN (SELECT id FROM votes)",
          [&](sqlite3_stmt* row) { state.choices_without_ballot = sqlite3_column_int64(row, 0); });
  EachRow(handle.get(), "SELECT id FROM students WHERE has_voted=1",
          [&](sqlite3_stmt* row) { state.marked.insert(Column(row, 0)); });
  return state;
}

std::vector<size_t> Storm(int port, const School& school, std::atomic<size_t>& next, int stations) {
  std::mutex mu;
  std::vector<size_t> accepted;
  std::vector<std::thread> threads;
  for (int s = 0; s < stations; ++s) {
    threads.emplace_back([&] {
      HttpConnection connection(port, std::chrono::seconds(10));
      // Each index is claimed once across the stations. The counter ends past the last voter, at
      // 308 for 300 voters and 8 stations starting from 0.
      for (size_t voter; (voter = next++) < school.voters.size();) {
        HttpReply reply = connection.Send(school.VoteRequest(voter));
        // This voter stays claimed but is not in the accepted list, even if the ballot was stored
        // before the reply was lost.
        if (reply.status == 0) return;  // killed
        // Locked only after the reply is in, so the requests themselves overlap.
        std::lock_guard<std::mutex> lock(mu);
        if (reply.status == 200) accepted.push_back(voter);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return accepted;
}

}  // namespace pelmora::testing
