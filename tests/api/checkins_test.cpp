// The jury's table on its own: the hold that a vote in flight takes, and
// what a cancel or a new check-in during that vote leaves behind.
#include "api/checkins.h"

#include <gtest/gtest.h>

namespace pelmora::api {
namespace {

constexpr const char* kAula1 = "10.0.0.2";

CheckIn Student(const std::string& id) { return CheckIn{id, "Nombre " + id, "6", "A", 0}; }

TEST(CheckInsTest, AHeldCheckInServesOneVoteAndAReleaseOffersItAgain) {
  CheckIns table;
  ASSERT_TRUE(table.Add(kAula1, Student("s1")).ok());
  EXPECT_FALSE(table.Hold(kAula1, "s2"));
  std::optional<CheckIns::Ticket> first = table.Hold(kAula1, "s1");
  ASSERT_TRUE(first);
  EXPECT_FALSE(table.Hold(kAula1, "s1")) << "a second request while the first is in flight";
  table.Release(*first);
  std::optional<CheckIns::Ticket> again = table.Hold(kAula1, "s1");
  ASSERT_TRUE(again);
  table.Consume(*again);
  EXPECT_FALSE(table.At(kAula1));
}

TEST(CheckInsTest, AVoteInFlightNeverClearsTheCheckInThatFollowsACancel) {
  CheckIns table;
  ASSERT_TRUE(table.Add(kAula1, Student("s1")).ok());
  std::optional<CheckIns::Ticket> ticket = table.Hold(kAula1, "s1");
  ASSERT_TRUE(ticket);
  table.Remove(kAula1);  // the jury cancels while the ballot is being stored
  ASSERT_TRUE(table.Add(kAula1, Student("s2")).ok());
  table.Consume(*ticket);
  ASSERT_TRUE(table.At(kAula1));
  EXPECT_EQ(table.At(kAula1)->StudentID, "s2");
  table.Release(*ticket);
  EXPECT_TRUE(table.Hold(kAula1, "s2")) << "the new check-in was never held";
}

// A vote on paper takes the student's check-in from whichever station holds
// it, but never from under a booth's ballot in flight.
TEST(CheckInsTest, APaperVoteTakesTheStudentsCheckInUnlessItsBallotIsInFlight) {
  CheckIns table;
  bool in_flight = false;
  EXPECT_FALSE(table.HoldStudent("s1", in_flight));
  EXPECT_FALSE(in_flight) << "checked in nowhere";
  ASSERT_TRUE(table.Add(kAula1, Student("s1")).ok());
  std::optional<CheckIns::Ticket> booth = table.Hold(kAula1, "s1");
  ASSERT_TRUE(booth);
  EXPECT_FALSE(table.HoldStudent("s1", in_flight));
  EXPECT_TRUE(in_flight);
  table.Release(*booth);  // the booth's ballot was refused

  in_flight = false;
  std::optional<CheckIns::Ticket> paper = table.HoldStudent("s1", in_flight);
  ASSERT_TRUE(paper);
  EXPECT_FALSE(in_flight);
  EXPECT_FALSE(table.Hold(kAula1, "s1")) << "the booth can no longer cast for the student";
  table.Consume(*paper);
  EXPECT_FALSE(table.At(kAula1));
}

TEST(CheckInsTest, AStudentWaitsAtOneStationAndAStationHoldsOneStudent) {
  CheckIns table;
  ASSERT_TRUE(table.Add(kAula1, Student("s1")).ok());
  EXPECT_TRUE(table.Add("10.0.0.3", Student("s1")).Is(ErrStudentCheckedIn));
  EXPECT_TRUE(table.Add(kAula1, Student("s2")).Is(ErrStationTaken));
  table.Clear();
  EXPECT_TRUE(table.Add("10.0.0.3", Student("s1")).ok());
}

}  // namespace
}  // namespace pelmora::api
