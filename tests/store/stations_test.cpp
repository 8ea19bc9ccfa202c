/*
 * Checks two separate jobs of the store: the register of stations, keyed by IP address, and the
 * backup copy of the database. The station tests mix store calls with direct SQL to set up states
 * such as an old registration time. The backup test reads the original and the copy through plain
 * SQLite connections, apart from the store, and compares their rows as text.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "store/store.h"
#include "store_fixture.h"

namespace pelmora::store::testing {
namespace {

using StationsTest = StoreTest;

TEST_F(StationsTest, StationsAreListedInOrderOfFirstRegistration) {
  EXPECT_TRUE(store().ListStations().empty());
  ASSERT_TRUE(store().EnableStation("10.0.0.5", "Sala 1").ok());
  // The old time differs from anything stamped during the run, so the last check can tell whether
  // enabling the address again kept it.
  Exec("UPDATE stations SET created_at='2020-01-01T00:00:00Z'");  // registered long ago
  ASSERT_TRUE(store().EnableStation("10.0.0.9", "Sala 2").ok());
  ASSERT_TRUE(store().EnableStation("10.0.0.5", "Biblioteca").ok());
  std::vector<Station> stations = store().ListStations();
  ASSERT_EQ(stations.size(), 2u);
  EXPECT_EQ(stations[0].IP, "10.0.0.5");
  EXPECT_EQ(stations[0].Label, "Biblioteca");
  EXPECT_TRUE(stations[0].Enabled);
  EXPECT_EQ(stations[1].IP, "10.0.0.9");
  EXPECT_EQ(Text("SELECT created_at FROM stations WHERE ip='10.0.0.5'"), "2020-01-01T00:00:00Z");
}

TEST_F(StationsTest, OnlyEnabledRegisteredAddressesAreStations) {
  ASSERT_TRUE(store().EnableStation("10.0.0.5", "").ok());
  EXPECT_TRUE(store().IsStation("10.0.0.5"));
  EXPECT_FALSE(store().IsStation("10.0.0.6"));
  EXPECT_FALSE(store().IsStation("::ffff:10.0.0.5"));  // addresses compare as exact text
  // The row stays registered but disabled, which shows that IsStation needs more than a matching
  // address.
  Exec("UPDATE stations SET enabled=0");
  EXPECT_FALSE(store().IsStation("10.0.0.5"));
  ASSERT_TRUE(store().EnableStation("10.0.0.5", "").ok());  // enables it again
  EXPECT_TRUE(store().IsStation("10.0.0.5"));
  ASSERT_TRUE(store().RemoveStation("10.0.0.5").ok());
  EXPECT_FALSE(store().IsStation("10.0.0.5"));
  // Removing an address that was never registered counts as success.
  EXPECT_TRUE(store().RemoveStation("10.9.9.9").ok());
}

// Every row of every table of the file at `path`, as text, table by table.
std::vector<std::string> Dump(const std::string& path) {
  sqlite3* handle = nullptr;
  // Read-only mode makes a missing file an error instead of creating an empty database.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> rows;
  for (const char* table : {"elections", "positions", "candidates", "courses", "students", "votes",
                            "vote_choices", "accounts", "meta", "stations"}) {
    // SQLite promises no row order without ORDER BY, and the two dumps are compared position by
    // position.
    std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1,2";
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << table;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row = table;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQL NULL comes back as a null pointer, from which a std::string must not be built. The
        // pointer lasts only until the next step, so the text is copied into row here.
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row += "|" + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
    // A statement left unfinalized would make sqlite3_close fail with SQLITE_BUSY and keep the
    // handle open.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(handle);
  return rows;
}

TEST_F(StationsTest, TheBackupOpensAsADatabaseWithTheSameRows) {
  SetUpElection(/*open=*/true);
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  ASSERT_TRUE(store().SetOpen(false).ok());
  ASSERT_TRUE(store().CreateElection().ok());
  ASSERT_TRUE(store().SetBasics("Segunda", {{"q1", "Otro", "all", {}}}).ok());
  ASSERT_TRUE(store().EnableStation("10.0.0.5", "Sala").ok());
  std::string copy = folder_.File("copia.db");
  ASSERT_TRUE(store().Backup(copy).ok());
  std::vector<std::string> copied = Dump(copy);
  EXPECT_EQ(copied, Dump(folder_.File("pelmora.db")));
  // Keeps the test from passing on two dumps that are equal only because they are almost empty.
  EXPECT_GT(copied.size(), 15u);
}

TEST_F(StationsTest, TheBackupRefusesAFileThatHoldsSomething) {
  std::string taken = folder_.File("ocupado.db");
  // The temporary stream closes at the end of this statement, so the text is written out before
  // Backup meets the file.
  std::ofstream(taken) << "no tocar";
  Status status = store().Backup(taken);
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(status.message().empty());
  std::ifstream in(taken);
  // The extra parentheses around the first argument keep this line from being parsed as a function
  // declaration.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "no tocar");
}

}  // namespace
}  // namespace pelmora::store::testing
