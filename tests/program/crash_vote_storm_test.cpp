// A vote that was answered 200 survives the program being killed at any
// moment: each round runs a vote storm, kills the process with SIGKILL at a
// random moment, restarts it on the same file and checks the file.
//
// Ten rounds by default; PELMORA_CRASH_ROUNDS asks for more (make bench).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <set>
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

int Rounds() {
  const char* asked = std::getenv("PELMORA_CRASH_ROUNDS");
  const int rounds = asked != nullptr ? std::atoi(asked) : 0;
  return rounds > 0 ? rounds : 10;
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
