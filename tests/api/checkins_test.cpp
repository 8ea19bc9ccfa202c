// The jury's table on its own: the hold that a vote in flight takes, what a
// cancel or a new check-in during that vote leaves behind, and a vote sent
// again while its first attempt is still in flight.
#include "api/checkins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pelmora::api {
namespace {

using std::chrono::milliseconds;

constexpr const char* kAula1 = "10.0.0.2";
constexpr const char* kAula2 = "10.0.0.3";
constexpr milliseconds kNoWait{0};

CheckIn Student(const std::string& id) { return CheckIn{id, "Nombre " + id, "6", "A", 0}; }

TEST(CheckInsTest, AHeldCheckInServesOneVoteAndAReleaseOffersItAgain) {
  CheckIns table;
  ASSERT_TRUE(table.Add(kAula1, Student("s1")).ok());
  EXPECT_FALSE(table.Hold(kAula1, "s2", kNoWait).ticket);
  EXPECT_FALSE(table.Hold(kAula1, "s2", kNoWait).in_flight);
  std::optional<CheckIns::Ticket> first = table.Hold(kAula1, "s1", kNoWait).ticket;
  ASSERT_TRUE(first);
  CheckIns::Taken second = table.Hold(kAula1, "s1", kNoWait);
  EXPECT_FALSE(second.ticket) << "a second request while the first is in flight";
  EXPECT_TRUE(second.in_flight);
  table.Release(*first);
  std::optional<CheckIns::Ticket> again = table.Hold(kAula1, "s1", kNoWait).ticket;
  ASSERT_TRUE(again);
  table.Consume(*again);
  EXPECT_FALSE(table.At(kAula1));
}

// The same ballot sent again while its first attempt is being stored waits
// for that attempt: counted, the check-in is gone (and the repeat learns the
// outcome from the store); refused, the repeat takes the check-in itself.
TEST(CheckInsTest, AVoteSentAgainWaitsForTheOutcomeOfTheOneInFlight) {
  for (bool counted : {true, false}) {
    CheckIns table;
    ASSERT_TRUE(table.Add(kAula1, Student("s1")).ok());
    std::optional<CheckIns::Ticket> first = table.Hold(kAula1, "s1", kNoWait).ticket;
    ASSERT_TRUE(first);
    std::thread outcome([&] {
      std::this_thread::sleep_for(milliseconds(50));
      if (counted) {
        table.Consume(*first);
      } else {
        table.Release(*first);
      }
    });
    CheckIns::Taken repeat = table.Hold(kAula1, "s1", milliseconds(30'000));
    outcome.join();
    EXPECT_FALSE(repeat.in_flight) << counted;
    EXPECT_EQ(repeat.ticket.has_value(), !counted);
  }
}

TEST(CheckInsTest, AVoteInFlightNeverClearsTheCheckInThatFollowsACancel) {
  CheckIns table;
  ASSERT_TRUE(table.Add(kAula1, Student("s1")).ok());
  std::optional<CheckIns::Ticket> ticket = table.Hold(kAula1, "s1", kNoWait).ticket;
  ASSERT_TRUE(ticket);
  table.Remove(kAula1);  // the jury cancels while the ballot is being stored
  ASSERT_TRUE(table.Add(kAula1, Student("s2")).ok());
  table.Consume(*ticket);
  ASSERT_TRUE(table.At(kAula1));
  EXPECT_EQ(table.At(kAula1)->StudentID, "s2");
  table.Release(*ticket);
  EXPECT_TRUE(table.Hold(kAula1, "s2", kNoWait).ticket) << "the new check-in was never held";
}

TEST(CheckInsTest, ABallotCountedEndsTheStudentsCheckInMadeAgainElsewhereMeanwhile) {
  CheckIns table;
  ASSERT_TRUE(table.Add(kAula1, Student("s1")).ok());
  std::optional<CheckIns::Ticket> ticket = table.Hold(kAula1, "s1", kNoWait).ticket;
  ASSERT_TRUE(ticket);
  table.Remove(kAula1);
  ASSERT_TRUE(table.Add(kAula2, Student("s1")).ok());
  table.Consume(*ticket);
  EXPECT_FALSE(table.At(kAula2));
}

// A vote on paper takes the student's check-in from whichever station holds
// it, but never from under a booth's ballot in flight.
TEST(CheckInsTest, APaperVoteTakesTheStudentsCheckInUnlessItsBallotIsInFlight) {
  CheckIns table;
  CheckIns::Taken nowhere = table.HoldStudent("s1");
  EXPECT_FALSE(nowhere.ticket);
  EXPECT_FALSE(nowhere.in_flight) << "checked in nowhere";
  ASSERT_TRUE(table.Add(kAula2, Student("s1")).ok());
  std::optional<CheckIns::Ticket> booth = table.Hold(kAula2, "s1", kNoWait).ticket;
  ASSERT_TRUE(booth);
  CheckIns::Taken during = table.HoldStudent("s1");
  EXPECT_FALSE(during.ticket);
  EXPECT_TRUE(during.in_flight);
  table.Release(*booth);  // the booth's ballot was refused

  std::optional<CheckIns::Ticket> paper = table.HoldStudent("s1").ticket;
  ASSERT_TRUE(paper);
  EXPECT_FALSE(table.Hold(kAula2, "s1", kNoWait).ticket)
      << "the booth can no longer cast for the student";
  table.Consume(*paper);
  EXPECT_FALSE(table.At(kAula2));
}

TEST(CheckInsTest, AStudentWaitsAtOneStationAndAStationHoldsOneStudent) {
  CheckIns table;
  Result<uint64_t> first = table.Add(kAula1, Student("s1"));
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(table.Add(kAula2, Student("s1")).status().Is(ErrStudentCheckedIn));
  EXPECT_TRUE(table.Add(kAula1, Student("s2")).status().Is(ErrStationTaken));
  table.Clear();
  EXPECT_TRUE(table.Add(kAula2, Student("s1")).ok());
  // A withdrawal takes back only the check-in it names.
  table.Withdraw(kAula2, first.value());
  EXPECT_TRUE(table.At(kAula2));
}

TEST(CheckInsTest, AGiveBackThatNamesAStudentClearsOnlyThatStudentsCheckIn) {
  CheckIns table;
  ASSERT_TRUE(table.Add(kAula1, Student("s2")).ok());
  table.Remove(kAula1, "s1");  // late: the jury has checked s2 in since
  EXPECT_TRUE(table.At(kAula1));
  table.Remove(kAula1, "s2");
  EXPECT_FALSE(table.At(kAula1));

  // Given back by its booth, the same, and the station remembers whom.
  ASSERT_TRUE(table.Add(kAula1, Student("s2")).ok());
  table.GiveBack(kAula1, "s1");
  EXPECT_TRUE(table.At(kAula1));
  EXPECT_FALSE(table.Returned(kAula1));
  table.GiveBack(kAula1, "s2");
  EXPECT_FALSE(table.At(kAula1));
  EXPECT_EQ(table.Returned(kAula1), Student("s2").Name);
}

}  // namespace
}  // namespace pelmora::api
