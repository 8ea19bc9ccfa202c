// The jury's table: which student the jury let into which station. Held in
// memory only, and on purpose: a check-in names a student and a station, and
// whoever could read them with their times beside the ballots could pair a
// ballot with its voter. Nothing here is written to the file or logged; a
// restart clears every check-in and the jury checks the students in again.
//
// A station casts only for its own check-in, and the check-in is used up by
// the ballot it let through, or by a vote on paper at the jury's table
// (HoldStudent): Hold takes it for the vote in flight, so that a
// second request cannot cast with it too, and the vote's outcome then either
// Consumes it (the ballot was stored) or Releases it (the store refused).
// A request that finds a vote of the same student in flight at the same
// station is that vote sent again (its answer was lost): it waits for that
// vote's outcome instead of being told that nobody is checked in.
//
// Thread safety: every member may be called from any thread at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace pelmora::api {

// The teacher's own computer is one station whatever loopback address its
// browser uses (127.0.0.1, ::1, ::ffff:127.0.0.1): the jury's table knows it
// under this address and this label, and it needs no enabling.
inline constexpr std::string_view kThisComputerStation = "127.0.0.1";
inline constexpr std::string_view kThisComputerLabel = "Este computador";

// The station that a device at `host` (an address, as http::RemoteHost
// gives it, or as a juror typed it) is at the jury's table.
std::string StationOf(std::string_view host);

// The student of a check-in, as the jury's table and the booth show it.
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

  // Checks `student` in at `station`; the number that tells this check-in
  // from any later one there, or ErrStudentCheckedIn or ErrStationTaken.
  Result<uint64_t> Add(const std::string& station, CheckIn student);
  // Takes back the check-in that Add numbered `number`, if it is still there.
  void Withdraw(const std::string& station, uint64_t number);
  // The check-in at `station`, whether a vote holds it or not.
  std::optional<CheckIn> At(const std::string& station) const;
  // Clears the check-in at `station`, if any; with `student_id`, only when
  // it is that student's (a booth giving back the one it was shown must not
  // clear the next one). A vote in flight with it is not stopped (its
  // ballot may already be stored), but it no longer clears whatever the
  // station holds afterwards.
  void Remove(const std::string& station, const std::optional<std::string>& student_id = {});
  // As Remove, when the booth sent its student back to the jury ("No soy
  // yo", or nobody touched it): the station remembers whom it gave back
  // until it or that student is checked in again.
  void GiveBack(const std::string& station, const std::optional<std::string>& student_id);
  // The name of the student that `station` gave back last, if it still stands.
  std::optional<std::string> Returned(const std::string& station) const;
  void Clear();

  // A check-in taken for one vote.
  struct Ticket {
    std::string station;
    std::string student_id;
    uint64_t number = 0;
  };
  struct Taken {
    std::optional<Ticket> ticket;
    // No ticket because a vote of this student at this station was still in
    // flight when `patience` ran out.
    bool in_flight = false;
  };
  // Takes the check-in at `station` for a vote by `student_id`. While a vote
  // of that student at that station is in flight, waits up to `patience` for
  // its outcome first. No ticket when the station holds no check-in of that
  // student (anymore).
  Taken Hold(const std::string& station, const std::string& student_id,
             std::chrono::milliseconds patience);
  // Takes the check-in of `student_id`, at whichever station it is, for a
  // vote on paper, so that its booth cannot cast for the student; no ticket
  // when the student is checked in nowhere. While a booth's vote of that
  // student is in flight nothing is taken (`in_flight`): it may be counted.
  Taken HoldStudent(const std::string& student_id);
  // The vote was stored: the student's check-in ends, wherever the jury
  // placed it meanwhile.
  void Consume(const Ticket& ticket);
  // The vote was refused: the check-in stands for another try.
  void Release(const Ticket& ticket);

 private:
  struct Entry {
    CheckIn student;
    uint64_t number = 0;  // tells this check-in from a later one at the same station
  };
  // The vote in flight of `student_id` at `station`, if any. REQUIRES: mu_.
  std::vector<Ticket>::iterator flightOf(const std::string& station, const std::string& student_id);
  void land(const Ticket& ticket);  // REQUIRES: mu_
  // Clears the check-in at `station` (only `student_id`'s, when given) and
  // gives it. REQUIRES: mu_.
  std::optional<CheckIn> take(const std::string& station,
                              const std::optional<std::string>& student_id);

  mutable std::mutex mu_;
  std::condition_variable landed_;                        // a vote in flight got its outcome
  std::map<std::string, Entry, std::less<>> by_station_;  // GUARDED_BY(mu_)
  std::map<std::string, CheckIn, std::less<>> returned_;  // GUARDED_BY(mu_)
  std::vector<Ticket> flights_;                           // GUARDED_BY(mu_)
  uint64_t next_number_ = 1;                              // GUARDED_BY(mu_)
};

}  // namespace pelmora::api
