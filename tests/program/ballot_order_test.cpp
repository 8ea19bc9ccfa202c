// Nothing in the database file, its backup or its write-ahead log may give
// the order in which ballots were cast: whoever noted the order in which
// students entered the booth could otherwise read each student's ballot.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "audit/audit.h"
#include "store/store_fixture.h"

namespace pelmora::store::testing {
namespace {

// Spearman's rank correlation of two lists of distinct values.
double RankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
  auto ranks = [](const std::vector<double>& values) {
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return values[x] < values[y]; });
    std::vector<double> rank(values.size());
    for (size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<double>(r);
    return rank;
  };
  std::vector<double> ra = ranks(a), rb = ranks(b);
  double n = static_cast<double>(a.size()), sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (ra[i] - rb[i]) * (ra[i] - rb[i]);
  return 1 - 6 * sum / (n * (n * n - 1));
}

// With 50 ballots, chance alone exceeds this about once in 30,000 tries; a
// row number or an allocation that follows the casting order gives near 1.
constexpr double kNoCorrelation = 0.65;

// A read-only look at a database file, apart from the program's connection.
class RawFile {
 public:
  explicit RawFile(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  ~RawFile() { sqlite3_close_v2(handle_); }
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  // Every row of `sql` as texts; nothing, and `ok` false, when it fails.
  std::vector<std::vector<std::string>> Rows(const std::string& sql, bool* ok = nullptr) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    bool prepared = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    if (ok != nullptr) *ok = prepared;
    while (prepared && sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const unsigned char* text = sqlite3_column_text(statement, c);
        row.push_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* handle_ = nullptr;
};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string BigEndian(int64_t value) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[i] = static_cast<char>(value & 0xff);
  return bytes;
}

class BallotOrderTest : public StoreTest {
 protected:
  static constexpr int kBallots = 50;

  // Casts one ballot per student of a roll of kBallots, and gives the ballot
  // ids in the order of casting, as someone beside the booth would pair them.
  std::vector<int64_t> CastBallots() {
    std::vector<election::Position> positions;
    for (const char* id : {"p1", "p2", "p3"}) {
      positions.push_back({id,
                           std::string("Cargo ") + id,
                           "all",
                           {{std::string(id) + "a", "Ana", "", "", ""},
                            {std::string(id) + "b", "Beto", "", "", ""}}});
    }
    EXPECT_TRUE(store().SetBasics("Gobierno", positions).ok());
    std::vector<election::Student> roll;
    for (int i = 0; i < kBallots; ++i)
      roll.push_back({"", "10", "A", "E" + std::to_string(i), false});
    EXPECT_TRUE(store().ImportRoll(roll).ok());
    EXPECT_TRUE(store().SetOpen(true).ok());
    std::vector<int64_t> cast;
    std::set<int64_t> known;
    for (int i = 0; i < kBallots; ++i) {
      const char* pick = (i * 7) % 3 == 0 ? "a" : "b";
      EXPECT_TRUE(store()
                      .MarkAndVote(election::StudentID("10", "A", "E" + std::to_string(i)),
                                   {{"p1", std::string("p1") + pick},
                                    {"p2", std::string("p2") + pick},
                                    {"p3", i % 2 == 0 ? "" : "p3a"}})
                      .ok());
      for (int64_t id : Ints("SELECT id FROM votes")) {
        if (known.insert(id).second) cast.push_back(id);
      }
    }
    EXPECT_EQ(cast.size(), static_cast<size_t>(kBallots));
    return cast;
  }

  // Checks one file: no row number, no scan order, no column and no place in
  // the bytes follows the casting order `cast`.
  void ExpectNoTraceOfOrder(const std::string& path, const std::vector<int64_t>& cast) {
    SCOPED_TRACE(path);
    std::map<int64_t, double> when;
    for (size_t i = 0; i < cast.size(); ++i) when[cast[i]] = static_cast<double>(i);
    RawFile file(path);
    bool ok = true;
    file.Rows("SELECT rowid FROM vote_choices", &ok);
    EXPECT_FALSE(ok) << "the choices have a row number of their own";
    EXPECT_EQ(file.Rows("PRAGMA freelist_count")[0][0], "0") << "freed pages keep old copies";

    // The ballot ids, and the order in which a plain scan meets the ballots.
    for (const char* scan : {"SELECT id FROM votes", "SELECT vote_id FROM vote_choices"}) {
      std::vector<double> order, moment;
      std::set<int64_t> seen;
      for (const auto& row : file.Rows(scan)) {
        int64_t id = std::stoll(row[0]);
        if (!seen.insert(id).second) continue;
        order.push_back(static_cast<double>(order.size()));
        moment.push_back(when.at(id));
      }
      ASSERT_EQ(order.size(), cast.size()) << scan;
      EXPECT_LT(std::abs(RankCorrelation(order, moment)), kNoCorrelation) << scan;
    }
    std::vector<double> ids, moments;
    for (int64_t id : cast) {
      ids.push_back(static_cast<double>(id));
      moments.push_back(when.at(id));
    }
    EXPECT_LT(std::abs(RankCorrelation(ids, moments)), kNoCorrelation) << "the ids themselves";

    // Where each ballot's choices lie in the file's bytes.
    const std::string bytes = Bytes(path);
    std::vector<double> offsets, found_moments;
    for (int64_t id : cast) {
      size_t at = bytes.find(BigEndian(id));
      if (at == std::string::npos) continue;
      offsets.push_back(static_cast<double>(at));
      found_moments.push_back(when.at(id));
    }
    ASSERT_GE(offsets.size(), cast.size() - 2);
    EXPECT_LT(std::abs(RankCorrelation(offsets, found_moments)), kNoCorrelation)
        << "the place of a ballot in the file";
  }
};

TEST_F(BallotOrderTest, NeitherTheClosedFileNorItsBackupNorTheLogKeepTheCastingOrder) {
  std::vector<int64_t> cast = CastBallots();
  ASSERT_TRUE(store().SetOpen(false).ok());
  EXPECT_EQ(std::filesystem::file_size(folder_.File("pelmora.db-wal")), 0u);
  ExpectNoTraceOfOrder(folder_.File("pelmora.db"), cast);
  const std::string backup = folder_.File("backup.db");
  ASSERT_TRUE(store().Backup(backup).ok());
  ExpectNoTraceOfOrder(backup, cast);
}

TEST_F(BallotOrderTest, ABackupWhileVotingRunsKeepsNoOrderEither) {
  std::vector<int64_t> cast = CastBallots();
  const std::string backup = folder_.File("backup.db");
  ASSERT_TRUE(store().Backup(backup).ok());
  EXPECT_EQ(std::filesystem::file_size(folder_.File("pelmora.db-wal")), 0u);
  ExpectNoTraceOfOrder(backup, cast);
}

// A file written before the choices were kept in ballot order: its rows are
// moved once, at start, and every election loads and seals as before.
TEST_F(BallotOrderTest, AnOldFileIsMigratedOnceAndEverySealStaysTheSame) {
  // Closed, so that each election can be selected in turn to be sealed.
  SetUpElection(/*open=*/false);
  store_.reset();
  db_.reset();
  const std::string path = folder_.File("pelmora.db");
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const char* old_form = R"sql(
      DROP TABLE vote_choices;
      CREATE TABLE vote_choices (
        vote_id INTEGER NOT NULL REFERENCES votes(id) ON DELETE CASCADE,
        position_id TEXT NOT NULL,
        candidate_id TEXT NOT NULL DEFAULT '');
      INSERT INTO elections(id,title,open) VALUES(7,'Anterior',0);
      INSERT INTO positions(id,election_id,name) VALUES('q1',7,'Contralor');
      INSERT INTO candidates(id,position_id,name) VALUES('k1','q1','Kim'),('k2','q1','Lia');
      INSERT INTO students(election_id,id,name,has_voted) VALUES(7,'s1','Uno',1),(7,'s2','Dos',1);
      INSERT INTO votes(id,election_id) VALUES(1,7),(2,7),(3,1),(4,1);
      INSERT INTO vote_choices(vote_id,position_id,candidate_id) VALUES
        (2,'q1','k2'),(1,'q1','k1'),(3,'p1','a1'),(3,'p2','g10'),(4,'p1',''),
        (4,'p1','a2'),(99,'p1','a1');
      UPDATE students SET has_voted=1 WHERE name IN ('Eva','Gina');
    )sql";
    ASSERT_EQ(sqlite3_exec(raw, old_form, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  }
  const char* kOtherTables[] = {"elections", "positions", "candidates", "courses", "students",
                                "votes",     "accounts",  "meta",       "stations"};
  std::map<std::string, std::vector<std::vector<std::string>>> before;
  std::map<int64_t, std::map<int64_t, std::map<std::string, std::string>>> old_ballots;
  {
    RawFile old(path);
    for (const char* table : kOtherTables) {
      before[table] = old.Rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
    }
    // The choices as they were read before: in row order, the last one of a
    // position winning.
    for (const auto& row : old.Rows(
             "SELECT v.election_id, c.vote_id, c.position_id, c.candidate_id FROM vote_choices c "
             "JOIN votes v ON v.id=c.vote_id ORDER BY c.rowid")) {
      old_ballots[std::stoll(row[0])][std::stoll(row[1])][row[2]] = row[3];
    }
  }
  std::map<int64_t, std::string> old_seals;
  Reopen();  // migrates
  for (int64_t election_id : {int64_t{1}, int64_t{7}}) {
    ASSERT_TRUE(store().SelectElection(election_id).ok());
    std::optional<election::Election> loaded = store().Get();
    ASSERT_TRUE(loaded.has_value());
    election::Election as_before = *loaded;
    as_before.Votes.clear();
    for (const auto& [vote_id, choices] : old_ballots[election_id]) {
      as_before.Votes.push_back({choices});
    }
    EXPECT_EQ(loaded->Votes.size(), as_before.Votes.size());
    EXPECT_EQ(audit::Seal(*loaded), audit::Seal(as_before)) << "election " << election_id;
  }
  ASSERT_TRUE(store().SelectElection(1).ok());
  RawFile migrated(path);
  for (const char* table : kOtherTables) {
    if (std::string(table) == "meta") continue;  // the active election was chosen above
    EXPECT_EQ(migrated.Rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid"),
              before[table])
        << table;
  }
  EXPECT_EQ(migrated.Rows("SELECT vote_id, position_id, candidate_id FROM vote_choices"),
            (std::vector<std::vector<std::string>>{{"1", "q1", "k1"},
                                                   {"2", "q1", "k2"},
                                                   {"3", "p1", "a1"},
                                                   {"3", "p2", "g10"},
                                                   {"4", "p1", "a2"}}));
  // A second start finds nothing to do.
  Reopen();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vote_choices"), 5);
  EXPECT_EQ(Text("SELECT sql FROM sqlite_master WHERE name='vote_choices'").find("WITHOUT ROWID") !=
                std::string::npos,
            true);
}

}  // namespace
}  // namespace pelmora::store::testing
