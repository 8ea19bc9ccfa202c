/*
 * Races threads against one store and then checks that ballots, marks and outcomes still add up.
 * RunTogether holds the threads behind a flag and joins them before it returns, so the bodies
 * tally into atomics and the assertions run with no thread left. The last test starts no threads:
 * a second SQLite connection keeps a read transaction open while a backup is timed.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "store/store.h"
#include "store_fixture.h"

namespace pelmora::store::testing {
namespace {

using ConcurrencyTest = StoreTest;

// Runs `body(i)` on `count` threads released together.
template <typename Body>
void RunTogether(int count, Body body) {
  // Without the flag the first thread could finish before the last one is created, and the calls
  // would hardly overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    // `i` is captured by copy because the loop goes on changing it; `go` and `body` can be
    // references since the joins below come before they go out of scope.
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      body(i);
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
}

TEST_F(ConcurrencyTest, ManyStationsCastingForOneStudentStoreExactlyOneBallot) {
  SetUpElection(/*open=*/true);
  std::atomic<int> accepted{0}, refused{0}, other{0};
  RunTogether(16, [&](int) {
    Status status = store().MarkAndVote(Eva(), {{"p1", "a1"}});
    if (status.ok()) {
      ++accepted;
    } else if (status.Is(ErrAlreadyVoted)) {
      ++refused;
    } else {
      // Catches failures such as a busy database, which would otherwise look like a correct
      // refusal. With 16 threads the split must be 1, 15 and 0.
      ++other;
    }
  });
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(refused, 15);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(Ballots(), 1);
  EXPECT_EQ(Marks(), 1);
}

TEST_F(ConcurrencyTest, ManyStudentsCastingAtOnceGiveAsManyBallotsAsMarks) {
  std::vector<election::Student> rows;
  // The number keeps the names apart, since rows with the same grade, course and name count as one
  // student.
  for (int i = 0; i < 40; ++i) rows.push_back({"", "10", "A", "Alumno " + std::to_string(i)});
  ASSERT_TRUE(store().SetBasics("Consejo", {{"p1", "Uno", "all", {{"a1", "A", "", "", ""}}}}).ok());
  ASSERT_TRUE(store().ImportRoll(rows).ok());
  ASSERT_TRUE(store().SetOpen(true).ok());
  auto roll = *store().GetRoll();
  std::atomic<int> failures{0};
  RunTogether(static_cast<int>(roll.size()), [&](int i) {
    if (!store().MarkAndVote(roll[i].ID, {{"p1", "a1"}}).ok()) ++failures;
    store().Participation();  // readers without the mutex run beside the ballots
  });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Ballots(), 40);
  EXPECT_EQ(Marks(), 40);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vote_choices"), 40);
}

TEST_F(ConcurrencyTest, NoBallotGetsInAfterTheClose) {
  std::vector<election::Student> rows;
  for (int i = 0; i < 60; ++i) rows.push_back({"", "10", "A", "Alumno " + std::to_string(i)});
  ASSERT_TRUE(store().SetBasics("Consejo", {{"p1", "Uno", "all", {}}}).ok());
  ASSERT_TRUE(store().ImportRoll(rows).ok());
  ASSERT_TRUE(store().SetOpen(true).ok());
  auto roll = *store().GetRoll();
  // A trigger counts, at the moment of each insert, the ballots that arrive
  // while the election row says closed.
  Exec("CREATE TABLE late(n INTEGER)");
  // The trigger sees the election row as the inserting transaction sees it, which counts taken
  // after the join could not show.
  Exec(
      "CREATE TRIGGER count_late AFTER INSERT ON votes "
      "WHEN (SELECT open FROM elections WHERE id=NEW.election_id)=0 "
      "BEGIN INSERT INTO late VALUES(1); END");
  std::atomic<int> accepted{0}, closed{0};
  // One thread more than there are students: indexes 0 to 59 vote and index 60 closes.
  RunTogether(static_cast<int>(roll.size()) + 1, [&](int i) {
    if (i == static_cast<int>(roll.size())) {
      ASSERT_TRUE(store().SetOpen(false).ok());
      return;
    }
    Status status = store().MarkAndVote(roll[i].ID, {});
    if (status.ok()) ++accepted;
    if (status.Is(ErrVotingClosed)) ++closed;
  });
  // How the 60 split depends on scheduling, so only the sum is fixed; a vote ending in another
  // error would leave it short.
  EXPECT_EQ(accepted + closed, 60);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM late"), 0);
  EXPECT_EQ(Ballots(), accepted);
  EXPECT_EQ(Marks(), accepted);
  // Student 0 may have got in before the close or not, so either refusal is right.
  EXPECT_TRUE(store().MarkAndVote(roll[0].ID, {}).Is(ErrVotingClosed) ||
              store().MarkAndVote(roll[0].ID, {}).Is(ErrAlreadyVoted));
}

// A copy being written reads the log: the checkpoint that goes with the next
// copy, taken under the lock that votes wait for, must not wait for it.
TEST_F(ConcurrencyTest, ACopyNeverWaitsForAnotherReaderOfTheLog) {
  SetUpElection(/*open=*/true);
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  sqlite3* reader = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(folder_.File("pelmora.db").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
      SQLITE_OK);
  // BEGIN alone takes no snapshot in SQLite; the SELECT does, and it lasts until the COMMIT.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM votes;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(store().MarkAndVote(Fabio(), {{"p1", "a2"}}).ok());  // the reader's snapshot ages

  auto start = std::chrono::steady_clock::now();
  Status copied = store().Backup(folder_.File("copia.db"));
  auto took = std::chrono::steady_clock::now() - start;
  // The reader is closed before the assertions, so a failed copy does not leave its connection
  // open.
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  ASSERT_TRUE(copied.ok()) << copied.message();
  EXPECT_LT(took, std::chrono::seconds(2)) << "the checkpoint waited for the reader";
  ASSERT_TRUE(store().MarkAndVote(Gina(), {{"p1", "a1"}}).ok());
}

}  // namespace
}  // namespace pelmora::store::testing
