// The throttle's table, built with the standard library's own checks
// (_GLIBCXX_ASSERTIONS): a read past an empty container aborts here instead
// of returning garbage.
#include "api/throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmora::api {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

class ThrottleTest : public ::testing::Test {
 protected:
  // Attempts until one is refused; how many were let through.
  int AttemptsLetThrough(Throttle& throttle, const std::string& client) {
    int through = 0;
    while (throttle.Attempt(client, now_).count() == 0) ++through;
    return through;
  }

  Throttle::Clock::time_point now_{};
};

TEST_F(ThrottleTest, FiveFailuresThenRefusalsThatDoubleUpToFifteenMinutes) {
  Throttle throttle;
  EXPECT_EQ(AttemptsLetThrough(throttle, "10.0.0.7"), 5);
  EXPECT_EQ(throttle.Attempt("10.0.0.7", now_), seconds(60));
  now_ += seconds(59);
  EXPECT_EQ(throttle.Attempt("10.0.0.7", now_), seconds(1));
  EXPECT_EQ(throttle.Attempt("10.0.0.8", now_), seconds(0)) << "another address is not held up";

  // Each refusal ends with one more try, after twice the wait.
  const seconds expected[] = {seconds(120), seconds(240), seconds(480), seconds(900), seconds(900)};
  seconds wait = seconds(1);
  for (seconds delay : expected) {
    now_ += wait;
    EXPECT_EQ(AttemptsLetThrough(throttle, "10.0.0.7"), 1);
    wait = throttle.Attempt("10.0.0.7", now_);
    EXPECT_EQ(wait, delay);
  }
}

TEST_F(ThrottleTest, ASuccessOrAQuietWindowStartsAfresh) {
  Throttle throttle;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(throttle.Attempt("a", now_), seconds(0));
  throttle.Succeeded("a");
  EXPECT_EQ(AttemptsLetThrough(throttle, "a"), 5);

  // Failures spread wider than the window never add up to a refusal.
  Throttle spread;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(spread.Attempt("b", now_), seconds(0)) << i;
    now_ += seconds(151);
  }

  // After a refusal and ten quiet minutes, the first wait is a minute again.
  EXPECT_EQ(AttemptsLetThrough(spread, "c"), 5);
  now_ += minutes(1) + minutes(10) + seconds(1);
  EXPECT_EQ(AttemptsLetThrough(spread, "c"), 5);
  EXPECT_EQ(spread.Attempt("c", now_), seconds(60));
}

TEST_F(ThrottleTest, TheTableStaysBoundedAndKeepsTheLiveRefusals) {
  Throttle throttle(ThrottleOptions{.max_clients = 100});
  EXPECT_EQ(AttemptsLetThrough(throttle, "guesser"), 5);
  for (int i = 0; i < 10000; ++i) {
    now_ += std::chrono::milliseconds(1);
    throttle.Attempt("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), now_);
    ASSERT_LE(throttle.TrackedClients(), 100u);
  }
  // Made-up addresses push out each other before an address that is refused.
  EXPECT_GT(throttle.Attempt("guesser", now_).count(), 0);
}

// A success took back the only failure of an entry that stays in the table;
// with the table full, the next newcomer ranks every entry.
TEST_F(ThrottleTest, AFullTableMakesRoomPastAnEntryWithoutFailures) {
  Throttle throttle(ThrottleOptions{.max_clients = 2});
  ASSERT_EQ(throttle.Attempt("a", now_), seconds(0));
  throttle.Withdraw("a", now_);
  now_ += seconds(1);
  ASSERT_EQ(throttle.Attempt("b", now_), seconds(0));
  now_ += seconds(1);
  EXPECT_EQ(throttle.Attempt("c", now_), seconds(0));
  EXPECT_EQ(throttle.TrackedClients(), 2u);
}

TEST_F(ThrottleTest, AnAddressIsLimitedAcrossTargetsAndASuccessTakesBackOnlyItself) {
  GuessThrottle throttle;
  auto attempt = [&](const std::string& target) {
    return throttle.Attempt("d", "d", target, now_);
  };
  for (int target = 0; target < 4; ++target) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(attempt("t" + std::to_string(target)), seconds(0));
  }
  for (int i = 0; i < 3; ++i) ASSERT_EQ(attempt("t4"), seconds(0));
  // The twentieth attempt would begin the address's refusal, but it succeeds.
  ASSERT_EQ(attempt("right"), seconds(0));
  throttle.Succeeded("d", "d", "right", now_);
  EXPECT_EQ(attempt("t5"), seconds(0));
  EXPECT_EQ(attempt("t6"), seconds(60));
  EXPECT_EQ(throttle.Attempt("e", "e", "t6", now_), seconds(0)) << "another address";
}

// Every device of the school may share one IPv6 /64: one address that used
// up its guesses shuts out no other, while one laptop rotating its addresses
// gets four times one address's budget, at one target and in all.
TEST_F(ThrottleTest, AnAddressOfANetworkNeverShutsOutAnotherAndTheNetworkGetsAFewTimesMore) {
  GuessThrottle throttle;
  const std::string network = "2001:db8::/64";
  auto attempt = [&](const std::string& address, const std::string& target) {
    return throttle.Attempt(address, network, target, now_);
  };
  for (int target = 0; target < 4; ++target) {
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(attempt("2001:db8::1", "t" + std::to_string(target)), seconds(0));
  }
  EXPECT_GT(attempt("2001:db8::1", "juan").count(), 0);
  EXPECT_EQ(attempt("2001:db8::2", "juan"), seconds(0));

  int at_one_target = 0;
  for (int address = 100; attempt("2001:db8::" + std::to_string(address), "profe").count() == 0;
       ++address) {
    ++at_one_target;
  }
  EXPECT_EQ(at_one_target, 20);
  int in_all = 20 + 1 + at_one_target;  // so far; the refused ones were taken back
  for (int address = 200; address < 400; ++address) {
    if (attempt("2001:db8::" + std::to_string(address), "u" + std::to_string(address)).count() > 0)
      break;
    ++in_all;
  }
  EXPECT_EQ(in_all, 80);
}

}  // namespace
}  // namespace pelmora::api
