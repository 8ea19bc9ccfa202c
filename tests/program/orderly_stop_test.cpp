// Asked to stop in the middle of a vote storm (Ctrl+C, SIGTERM), the real
// program answers the votes in flight, stops, leaves every vote it answered
// 200 in a sound file with an empty write-ahead log, and exits 0. Under Wine
// only SIGINT reaches the program, so that is the signal both builds share.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/api_fixture.h"
#include "harness/binary_harness.h"
#include "harness/live_school.h"
#include "harness/vote_storm.h"

namespace pelmora::testing {
namespace {

using api::testing::TempDir;

class OrderlyStopTest : public ::testing::TestWithParam<int> {};

TEST_P(OrderlyStopTest, EveryVoteAnsweredOkIsInTheFileAfterTheSignal) {
  TempDir folder;
  auto app = RunningBinary::Start({.working_folder = folder.path()});
  ASSERT_TRUE(app->started()) << app->failure();
  School school = SeedSchool(
      app->port(),
      {.students = 2000, .courses = 12, .grade_positions = 2, .school_candidates = {2, 3}});
  ASSERT_TRUE(school.error.empty()) << school.error;

  std::atomic<size_t> next = 0;
  std::thread signaller([&app] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::kill(app->pid(), GetParam());
  });
  std::vector<size_t> accepted = Storm(app->port(), school, next);
  signaller.join();
  EXPECT_EQ(app->WaitForExit(std::chrono::seconds(15)), 0) << app->StandardError();
  EXPECT_LT(accepted.size(), school.voters.size()) << "the storm ended before the signal";
  EXPECT_GT(accepted.size(), 0u);

  const std::filesystem::path file = folder.path() / "pelmora.db";
  const std::filesystem::path log = folder.path() / "pelmora.db-wal";
  EXPECT_TRUE(!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0);
  const FileState state = ReadFile(file);
  EXPECT_EQ(state.integrity, "ok");
  EXPECT_EQ(state.ballots, static_cast<long>(state.marked.size()));
  EXPECT_EQ(state.choices_without_ballot, 0);
  for (size_t voter : accepted) {
    ASSERT_TRUE(state.marked.contains(school.voters[voter].id))
        << "a vote answered 200 is missing: " << school.voters[voter].id;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, OrderlyStopTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

// Windows ends the program about 5 s after its console window was closed,
// whatever the stop is still doing: the whole stop fits in that, even while a
// reader (a copy being made) holds the write-ahead log, which the final
// checkpoint would wait 5 s for.
TEST(OrderlyStopBoundTest, TheStopFitsInTheTimeWindowsGivesAClosingWindow) {
  TempDir folder;
  auto app = RunningBinary::Start({.working_folder = folder.path()});
  ASSERT_TRUE(app->started()) << app->failure();
  sqlite3* opened = nullptr;
  const std::string file = (folder.path() / "pelmora.db").string();
  const int open_status = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
  // Closed however the test ends; closing ends the read transaction too.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> reader(opened, &sqlite3_close_v2);
  ASSERT_EQ(open_status, SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader.get(), "BEGIN; SELECT COUNT(*) FROM sqlite_master;", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // Written after the reader began: the log holds what the reader must not see.
  HttpReply written = app->Post("/api/account", R"({"user":"profe","password":"clave-del-profe"})");
  ASSERT_EQ(written.status, 200) << written.body;

  const auto asked = std::chrono::steady_clock::now();
  ::kill(app->pid(), SIGINT);
  EXPECT_EQ(app->WaitForExit(std::chrono::seconds(15)), 0) << app->StandardError();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(4500));
  sqlite3_exec(reader.get(), "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace pelmora::testing
