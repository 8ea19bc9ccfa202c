#include "db/db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::db {
namespace {

namespace fs = std::filesystem;

// Owns one folder for the length of a test. Keep it as a single local: a copy would hold the same
// path, and whichever was destroyed first would delete the folder for both.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X characters in place and returns the same buffer, so the pattern
    // has to be a writable string. path_ takes its own copy of the text before pattern goes out of
    // scope.
    std::string pattern = (fs::temp_directory_path() / "pelmora-db-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  // Deletes the whole tree, so files that SQLite keeps beside a database, such as the -wal and
  // -shm ones, go with it.
  ~TempFolder() { fs::remove_all(path_); }
  // Only builds a path; nothing is created, so a test can use it to name a file that must not
  // exist yet.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Runs a query and collects one column, counted from 0, in row order. The loop ends on any step
// other than a row, so a failing query gives an empty or shortened list rather than an error.
std::vector<std::string> Column(Conn& conn, const std::string& sql, int column = 0) {
  std::vector<std::string> values;
  Statement statement = conn.Prepare(sql);
  while (statement.Next() == Statement::Step::kRow) values.push_back(statement.Text(column));
  return values;
}

// Gives the first column of the first row, or an empty string when there is no row. An expected ""
// therefore cannot tell an empty cell from a missing row.
std::string Single(Conn& conn, const std::string& sql) {
  auto values = Column(conn, sql);
  return values.empty() ? "" : values.front();
}

TEST(OpenTest, CreatesAMissingFileWithTheWholeSchema) {
  TempFolder folder;
  auto opened = Open(folder.File("pelmora.db"));
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  Conn conn = opened.value()->Lock();
  // Names starting with sqlite_ belong to the engine, such as sqlite_sequence, which appears with
  // AUTOINCREMENT. They are filtered out and the rest sorted so that the list can be compared
  // exactly.
  auto tables = Column(conn,
                       "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                       "'sqlite_%' ORDER BY name");
  EXPECT_EQ(tables, (std::vector<std::string>{"accounts", "candidates", "courses", "elections",
                                              "meta", "opening_records", "paper_counts",
                                              "positions", "rehearsals", "stations", "students",
                                              "vote_choices", "votes", "voting_events"}));
  // WAL mode is stored in the file, but the three settings after it belong to a connection and
  // must be set again at every open.
  EXPECT_EQ(Single(conn, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Single(conn, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(Single(conn, "PRAGMA synchronous"), "2");  // FULL
  EXPECT_EQ(Single(conn, "PRAGMA busy_timeout"), "5000");
}

TEST(OpenTest, ReopeningKeepsTheDataAndTheSchemaUnchanged) {
  TempFolder folder;
  // Declared outside the block because it has to outlive the first handle, whose Conn and Database
  // reference are dropped before the second Open.
  std::string schema_before;
  {
    auto opened = Open(folder.File("pelmora.db"));
    ASSERT_TRUE(opened.ok());
    Conn conn = opened.value()->Lock();
    ASSERT_TRUE(conn.Exec("INSERT INTO elections(title,created_at) VALUES('Consejo','x')").ok());
    // Joins the stored CREATE statements into one string, so a table, column or index added or
    // changed by the second Open would show as a difference.
    schema_before = Single(conn, "SELECT group_concat(sql, ';') FROM sqlite_master");
  }
  auto reopened = Open(folder.File("pelmora.db"));
  ASSERT_TRUE(reopened.ok());
  Conn conn = reopened.value()->Lock();
  EXPECT_EQ(Single(conn, "SELECT title FROM elections"), "Consejo");
  EXPECT_EQ(Single(conn, "SELECT group_concat(sql, ';') FROM sqlite_master"), schema_before);
}

TEST(OpenTest, MigratesAnOldFileThatLacksPhotoScopeCheckInCastDigestAndPaper) {
  TempFolder folder;
  std::string path = folder.File("old.db");
  {
    // The old file is made with the plain SQLite API, since going through Open would already give
    // it the current schema.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    // These tables lack the scope, photo, check_in, cast_digest and on_paper columns, and other
    // tables are absent altogether. Each of the four gets one row, so the checks below can see
    // what value an existing row receives for a new column.
    const char* old_schema =
        "CREATE TABLE positions (id TEXT PRIMARY KEY, election_id INTEGER NOT NULL, "
        "name TEXT NOT NULL, ord INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE candidates (id TEXT PRIMARY KEY, position_id TEXT NOT NULL, "
        "name TEXT NOT NULL, grade TEXT NOT NULL DEFAULT '', course TEXT NOT NULL DEFAULT '', "
        "ord INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE students (election_id INTEGER NOT NULL, id TEXT NOT NULL, "
        "grade TEXT NOT NULL DEFAULT '', course TEXT NOT NULL DEFAULT '', name TEXT NOT NULL, "
        "has_voted INTEGER NOT NULL DEFAULT 0, ord INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (election_id, id));"
        "INSERT INTO students(election_id,id,name,has_voted) VALUES(1,'s1','Eva',1);"
        "INSERT INTO positions(id,election_id,name) VALUES('p1',1,'Personero');"
        "INSERT INTO candidates(id,position_id,name) VALUES('c1','p1','Ana');"
        "CREATE TABLE elections (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "title TEXT NOT NULL DEFAULT '', open INTEGER NOT NULL DEFAULT 0, "
        "archived INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT '', "
        "roll_imported_at TEXT, opened_at TEXT, closed_at TEXT);"
        "INSERT INTO elections(title) VALUES('Consejo');";
    ASSERT_EQ(sqlite3_exec(raw, old_schema, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before Open runs, so the migration does not share the file with a second connection.
    sqlite3_close(raw);
  }
  auto opened = Open(path);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  Conn conn = opened.value()->Lock();
  EXPECT_EQ(Single(conn, "SELECT scope FROM positions WHERE id='p1'"), "all");
  EXPECT_EQ(Single(conn, "SELECT check_in FROM elections"), "0");
  // Read through a Statement instead of Single, because the row must exist and its photo must be
  // an empty string, not NULL.
  Statement photo = conn.Prepare("SELECT photo FROM candidates WHERE id='c1'");
  ASSERT_EQ(photo.Next(), Statement::Step::kRow);
  EXPECT_FALSE(photo.IsNull(0));
  EXPECT_EQ(photo.Text(0), "");
  // A student who voted before casts had keys has no digest beside the mark.
  EXPECT_EQ(Single(conn, "SELECT cast_digest IS NULL FROM students WHERE id='s1'"), "1");
  // Nor was anyone marked as voting on paper before paper votes existed.
  EXPECT_EQ(Single(conn, "SELECT on_paper FROM students WHERE id='s1'"), "0");
  EXPECT_EQ(Single(conn,
                   "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                   "('opening_records','voting_events','paper_counts')"),
            "3");
}

// The copy reads the last commit on a connection of its own: it neither
// waits for the shared connection nor sees a write that is not committed.
TEST(CopyTest, CopiesTheLastCommitWhileTheConnectionIsHeldMidTransaction) {
  TempFolder folder;
  auto opened = Open(folder.File("pelmora.db"));
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  std::shared_ptr<Database> db = opened.value();
  // This Conn is a temporary that ends with the statement, so it is gone before the block below
  // calls Lock() again. Outside a transaction, the insert commits by itself.
  ASSERT_TRUE(db->Lock().Exec("INSERT INTO meta(k,v) VALUES('kept','1')").ok());
  {
    Conn conn = db->Lock();
    Transaction transaction(conn);
    ASSERT_TRUE(conn.Exec("INSERT INTO meta(k,v) VALUES('pending','1')").ok());
    // conn is still held by this same thread and 'pending' is not committed. A CopyTo that waited
    // for the shared connection would hang here instead of failing.
    ASSERT_TRUE(db->CopyTo(folder.File("copy.db")).ok());
  }
  auto copy = OpenReadOnly(folder.File("copy.db"));
  ASSERT_TRUE(copy.ok()) << copy.status().message();
  Conn conn = copy.value()->Lock();
  // Only 'kept' had been committed when the copy was made; the transaction around 'pending' ended
  // without Commit.
  EXPECT_EQ(Column(conn, "SELECT k FROM meta ORDER BY k"), (std::vector<std::string>{"kept"}));
  EXPECT_FALSE(db->CopyTo(folder.File("copy.db")).ok());  // never over an existing copy
}

TEST(OpenTest, AFileThatIsNotADatabaseFailsWithTheEnginesText) {
  TempFolder folder;
  std::string path = folder.File("pelmora.db");
  // The temporary stream is flushed and closed at the end of the statement, before Open reads the
  // file. The content matters: SQLite accepts a zero-length file as a new database, while these
  // bytes lack its header.
  std::ofstream(path) << std::string(4096, 'x');
  auto opened = Open(path);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.status().message(), "file is not a database");
}

TEST(OpenTest, AnUnopenablePathFails) {
  // SQLite can create a missing file but not a missing folder.
  auto opened = Open("/nonexistent-folder/pelmora.db");
  EXPECT_FALSE(opened.ok());
  EXPECT_FALSE(opened.status().message().empty());
}

TEST(SchemaTest, DeletingABallotDeletesItsChoices) {
  TempFolder folder;
  auto opened = Open(folder.File("pelmora.db"));
  ASSERT_TRUE(opened.ok());
  Conn conn = opened.value()->Lock();
  // Only the votes row is deleted by name, so a count of zero shows that the schema removed the
  // choice. Election 1, position 'p' and candidate 'c' have no rows of their own, so these inserts
  // also rely on such ids not being enforced as references.
  ASSERT_TRUE(
      conn.Exec("INSERT INTO votes(id,election_id) VALUES(7,1);"
                "INSERT INTO vote_choices(vote_id,position_id,candidate_id) VALUES(7,'p','c');"
                "DELETE FROM votes WHERE id=7;")
          .ok());
  EXPECT_EQ(Single(conn, "SELECT COUNT(*) FROM vote_choices"), "0");
}

TEST(TransactionTest, RollsBackUnlessCommitted) {
  TempFolder folder;
  auto opened = Open(folder.File("pelmora.db"));
  ASSERT_TRUE(opened.ok());
  Conn conn = opened.value()->Lock();
  {
    // This block ends without Commit, so the destructor has to undo the insert. The next block
    // then shows that the same Conn can start a new transaction after a rollback.
    Transaction txn(conn);
    ASSERT_TRUE(txn.status().ok());
    ASSERT_TRUE(conn.Prepare("INSERT INTO meta(k,v) VALUES(?,?)").BindAll("a", "1").Run().ok());
  }
  EXPECT_EQ(Single(conn, "SELECT COUNT(*) FROM meta"), "0");
  {
    Transaction txn(conn);
    ASSERT_TRUE(conn.Prepare("INSERT INTO meta(k,v) VALUES(?,?)").BindAll("b", "2").Run().ok());
    ASSERT_TRUE(txn.Commit().ok());
  }
  EXPECT_EQ(Single(conn, "SELECT v FROM meta WHERE k='b'"), "2");
}

TEST(StatementTest, ReportsTheEnginesErrorTextAndBindsValuesVerbatim) {
  TempFolder folder;
  auto opened = Open(folder.File("pelmora.db"));
  ASSERT_TRUE(opened.ok());
  Conn conn = opened.value()->Lock();
  const char* insert = "INSERT INTO positions(id,election_id,name) VALUES(?,?,?)";
  // The name holds a quote and SQL of its own. Bound as a value it is never parsed, so it must
  // come back unchanged and the meta table must survive.
  ASSERT_TRUE(conn.Prepare(insert).BindAll("p1", int64_t{1}, "x'); DROP TABLE meta;--").Run().ok());
  // Reuses id p1, so the insert is refused and the first row stays as the only one for the SELECT
  // below.
  Status duplicate = conn.Prepare(insert).BindAll("p1", int64_t{1}, "y").Run();
  EXPECT_EQ(duplicate.message(), "UNIQUE constraint failed: positions.id");
  EXPECT_EQ(Single(conn, "SELECT name FROM positions"), "x'); DROP TABLE meta;--");
  // Prepare returns a Statement even for bad SQL; the failure shows at the first Next() as kError,
  // with the engine's text kept in status().
  Statement bad = conn.Prepare("SELECT nonsense FROM nowhere");
  EXPECT_EQ(bad.Next(), Statement::Step::kError);
  EXPECT_EQ(bad.status().message(), "no such table: nowhere");
}

TEST(DatabaseTest, ConnectionsFromManyThreadsNeverInterleave) {
  TempFolder folder;
  auto opened = Open(folder.File("pelmora.db"));
  ASSERT_TRUE(opened.ok());
  auto db = opened.value();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // db is captured by value, so each thread holds its own reference to the one Database.
    threads.emplace_back([db, t] {
      for (int i = 0; i < 20; ++i) {
        // conn is declared before txn, so the transaction ends before the connection is released.
        // In the other order, another thread could use the connection while this transaction was
        // still open on it.
        Conn conn = db->Lock();
        Transaction txn(conn);
        // Results are not checked inside the threads; a lost insert or commit shows in the final
        // count. The keys, such as "3-17", are distinct, so 8 threads with 20 rows each must give
        // 160.
        conn.Prepare("INSERT INTO meta(k,v) VALUES(?,?)")
            .BindAll(std::to_string(t) + "-" + std::to_string(i), "v")
            .Run();
        txn.Commit();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Conn conn = db->Lock();
  EXPECT_EQ(Single(conn, "SELECT COUNT(*) FROM meta"), "160");
}

}  // namespace
}  // namespace pelmora::db
