// A vote that was answered 200 survives the program being killed at any
// moment: each round runs a vote storm, kills the process with SIGKILL at a
// random moment, restarts it on the same file and checks the file.
//
// Ten rounds by default; PELMORA_CRASH_ROUNDS asks for more (make bench).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/api_fixture.h"
#include "server/binary_harness.h"
#include "server/live_school.h"

namespace pelmora::testing {
namespace {

using server::testing::TempDir;

constexpr int kStations = 8;

int Rounds() {
  const char* asked = std::getenv("PELMORA_CRASH_ROUNDS");
  const int rounds = asked != nullptr ? std::atoi(asked) : 0;
  return rounds > 0 ? rounds : 10;
}

// What the file says after a restart, read on a connection of our own.
struct FileState {
  std::string integrity;
  long ballots = -1;
  long choices_without_ballot = -1;
  std::set<std::string> marked;
};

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
  return step == SQLITE_DONE;
}

std::string Column(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

FileState ReadFile(const std::filesystem::path& file) {
  FileState state;
  sqlite3* raw = nullptr;
  sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, SqliteCloser> handle(raw);
  if (handle == nullptr) return state;
  sqlite3_busy_timeout(handle.get(), 5000);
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

// Casts ballots for the voters from `next` on, from kStations keep-alive
// connections at once, until the voters run out or the program dies. The
// voters whose ballot was answered 200.
std::vector<size_t> Storm(int port, const School& school, std::atomic<size_t>& next) {
  std::mutex mu;
  std::vector<size_t> accepted;
  std::vector<std::thread> stations;
  for (int s = 0; s < kStations; ++s) {
    stations.emplace_back([&] {
      HttpConnection connection(port, std::chrono::seconds(10));
      for (size_t voter; (voter = next++) < school.voters.size();) {
        HttpReply reply = connection.Send(school.VoteRequest(voter));
        if (reply.status == 0) return;  // killed
        std::lock_guard<std::mutex> lock(mu);
        if (reply.status == 200) accepted.push_back(voter);
      }
    });
  }
  for (std::thread& station : stations) station.join();
  return accepted;
}

TEST(CrashTest, VotesAnsweredOkSurviveAKillAtAnyMoment) {
  const int rounds = Rounds();
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kill_after_ms(5, 600);

  TempDir folder;
  RunningBinary::Options options{.working_folder = folder.path()};
  auto app = RunningBinary::Start(options);
  ASSERT_TRUE(app->started()) << app->failure();
  School school = SeedSchool(app->port(), {.students = std::max(1000, rounds * 250),
                                           .courses = 12,
                                           .grade_positions = 2,
                                           .school_candidates = {2, 3}});
  ASSERT_TRUE(school.error.empty()) << school.error;

  std::set<std::string> accepted_ids;
  std::atomic<size_t> next = 0;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int delay = kill_after_ms(random);
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      app->KillNow();
    });
    std::vector<size_t> accepted = Storm(app->port(), school, next);
    killer.join();
    for (size_t voter : accepted) accepted_ids.insert(school.voters[voter].id);

    app = RunningBinary::Start(options);
    ASSERT_TRUE(app->started()) << app->failure();
    const FileState file = ReadFile(folder.path() / "pelmora.db");
    EXPECT_EQ(file.integrity, "ok");
    EXPECT_EQ(file.ballots, static_cast<long>(file.marked.size()));
    EXPECT_EQ(file.choices_without_ballot, 0);
    for (const std::string& id : accepted_ids) {
      ASSERT_TRUE(file.marked.contains(id)) << "an accepted vote was lost: " << id;
    }
    const VoteCounts counts = CountVotes(app->port(), SignInAsAdmin(app->port()));
    EXPECT_EQ(counts.ballots, file.ballots);
    EXPECT_EQ(counts.marked, static_cast<long>(file.marked.size()));
  }
  EXPECT_GT(accepted_ids.size(), 0u);
}

}  // namespace
}  // namespace pelmora::testing
