// The jury's table: which student the jury let into which station. Held in
// memory only, and on purpose: a check-in names a student and a station, and
// whoever could read them with their times beside the ballots could pair a
// ballot with its voter. Nothing here is written to the file or logged; a
// restart clears every check-in and the jury checks the students in again.
//
// A station casts only for its own check-in, and the check-in is used up by
// the ballot it let through, or by a vote on paper at the jury's table: Hold takes it for the vote
// in flight, so that a second request cannot cast with it too, and the vote's outcome then either
// Consumes it (the ballot was stored) or Releases it (the store refused).
//
// Thread safety: every member may be called from any thread at once.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace pelmora::api {

struct CheckIn {
  std::string StudentID;
  std::string Name;
  std::string Grade;
  std::string Course;
  std::time_t Since = 0;
};

// The refusals of CheckIns::Add.
extern const ErrorKind ErrStudentCheckedIn;  // the student waits at another station
extern const ErrorKind ErrStationTaken;      // the station already holds a student

// {"studentId", "name", "grade", "course"} of a check-in, or null.
nlohmann::ordered_json CheckInJSON(const std::optional<CheckIn>& student);
// `entry` with those four fields added after its own, each null when
// nobody is checked in.
nlohmann::ordered_json WithCheckInFields(nlohmann::ordered_json entry,
                                         const std::optional<CheckIn>& student);

class CheckIns {
 public:
  CheckIns() = default;
  CheckIns(const CheckIns&) = delete;
  CheckIns& operator=(const CheckIns&) = delete;

  // Checks `student` in at `station`; ErrStudentCheckedIn or ErrStationTaken.
  Status Add(const std::string& station, CheckIn student);
  // The check-in at `station`, held or not.
  std::optional<CheckIn> At(const std::string& station) const;
  // Clears the check-in at `station`, if any. A vote in flight with it is
  // not stopped (its ballot may already be stored), but it no longer clears
  // whatever the station holds afterwards.
  void Remove(const std::string& station);
  void Clear();

  // A check-in taken for one vote.
  struct Ticket {
    std::string station;
    uint64_t number = 0;
  };
  // Takes the check-in at `station` for a vote by `student_id`; nothing when
  // the station holds no check-in of that student, or its vote is already
  // in flight.
  std::optional<Ticket> Hold(const std::string& station, const std::string& student_id);
  // Takes the check-in of `student_id`, at whichever station it is, away
  // from its booth for a vote on paper: a ticket as Hold gives, or nothing
  // when the student is checked in nowhere. While that booth's vote is in
  // flight nothing is taken and `in_flight` turns true.
  std::optional<Ticket> HoldStudent(const std::string& student_id, bool& in_flight);
  // The vote was stored: the station is free.
  void Consume(const Ticket& ticket);
  // The vote was refused: the check-in stands for another try.
  void Release(const Ticket& ticket);

 private:
  struct Entry {
    CheckIn student;
    uint64_t number = 0;  // tells this check-in from a later one at the same station
    bool held = false;
  };
  // The entry that `ticket` took, if it is still there.
  Entry* held(const Ticket& ticket);

  mutable std::mutex mu_;
  std::map<std::string, Entry, std::less<>> by_station_;  // GUARDED_BY(mu_)
  uint64_t next_number_ = 1;                              // GUARDED_BY(mu_)
};

}  // namespace pelmora::api
