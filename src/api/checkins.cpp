/*
 * Keeps the jury's table as three collections behind one mutex: the check-in at each station, the
 * student each station last gave back, and the tickets of votes in flight. Add puts a student at a
 * free station; Hold or HoldStudent then records a ticket for one vote without removing the
 * check-in. That ticket must come back through Consume or Release, or later Holds of the same
 * student and station time out. Public members lock once, and the private helpers run under that
 * lock.
 */
#include "api/checkins.h"

#include <algorithm>

#include "http/peer.h"

namespace pelmora::api {

std::string StationOf(std::string_view host) {
  return http::IsLoopback(host) ? std::string(kThisComputerStation) : std::string(host);
}

const ErrorKind ErrStudentCheckedIn{"ese estudiante ya está habilitado en otro puesto"};
const ErrorKind ErrStationTaken{"ese puesto ya tiene un estudiante habilitado"};

nlohmann::ordered_json WithCheckInFields(nlohmann::ordered_json entry,
                                         const std::optional<CheckIn>& student) {
  // One null test serves all four fields: the caller names a member, and the lambda reads it from
  // the student or gives JSON null.
  auto text = [&](const std::string CheckIn::*field) {
    return student ? nlohmann::ordered_json(*student.*field) : nlohmann::ordered_json(nullptr);
  };
  entry["studentId"] = text(&CheckIn::StudentID);
  entry["name"] = text(&CheckIn::Name);
  entry["grade"] = text(&CheckIn::Grade);
  entry["course"] = text(&CheckIn::Course);
  return entry;
}

nlohmann::ordered_json CheckInJSON(const std::optional<CheckIn>& student) {
  if (!student) return nullptr;
  return WithCheckInFields(nlohmann::ordered_json::object(), student);
}

Result<uint64_t> CheckIns::Add(const std::string& station, CheckIn student) {
  std::lock_guard<std::mutex> lock(mu_);
  if (by_station_.contains(station)) return Status::Named(ErrStationTaken);
  for (const auto& [place, entry] : by_station_) {
    if (entry.student.StudentID == student.StudentID) return Status::Named(ErrStudentCheckedIn);
  }
  // Runs only after both refusals, so a failed Add leaves the give-back notes as they were. A note
  // goes when its station is filled again or its student is checked in elsewhere.
  std::erase_if(returned_, [&](const auto& place) {
    return place.first == station || place.second.StudentID == student.StudentID;
  });
  // Numbers only go up, even across Clear, so an old number can't match a later check-in.
  const uint64_t number = next_number_++;
  by_station_[station] = Entry{std::move(student), number};
  return number;
}

void CheckIns::Withdraw(const std::string& station, uint64_t number) {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = by_station_.find(station);
  // If check-in 7 was removed and the station now holds 8, withdrawing 7 changes nothing.
  if (found != by_station_.end() && found->second.number == number) by_station_.erase(found);
}

std::optional<CheckIn> CheckIns::At(const std::string& station) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = by_station_.find(station);
  if (found == by_station_.end()) return std::nullopt;
  return found->second.student;
}

std::optional<CheckIn> CheckIns::take(const std::string& station,
                                      const std::optional<std::string>& student_id) {
  auto found = by_station_.find(station);
  if (found == by_station_.end()) return std::nullopt;
  if (student_id && found->second.student.StudentID != *student_id) return std::nullopt;
  // Moved out before the erase, which destroys the entry.
  CheckIn student = std::move(found->second.student);
  by_station_.erase(found);
  return student;
}

void CheckIns::Remove(const std::string& station, const std::optional<std::string>& student_id) {
  std::lock_guard<std::mutex> lock(mu_);
  take(station, student_id);
}

void CheckIns::GiveBack(const std::string& station, const std::optional<std::string>& student_id) {
  std::lock_guard<std::mutex> lock(mu_);
  // A repeated give-back finds no check-in and so leaves the first note in place.
  if (std::optional<CheckIn> student = take(station, student_id)) {
    returned_[station] = std::move(*student);
  }
}

std::optional<std::string> CheckIns::Returned(const std::string& station) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = returned_.find(station);
  if (found == returned_.end()) return std::nullopt;
  return found->second.Name;
}

// Leaves flights_ alone: votes in flight still land with their own tickets.
void CheckIns::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  by_station_.clear();
  returned_.clear();
}

std::vector<CheckIns::Ticket>::iterator CheckIns::flightOf(const std::string& station,
                                                           const std::string& student_id) {
  return std::find_if(flights_.begin(), flights_.end(), [&](const Ticket& flight) {
    return flight.station == station && flight.student_id == student_id;
  });
}

CheckIns::Taken CheckIns::Hold(const std::string& station, const std::string& student_id,
                               std::chrono::milliseconds patience) {
  // Fixed before locking, so time spent waiting for the mutex counts against the patience too.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::unique_lock<std::mutex> lock(mu_);
  // Only the outcome of the vote in flight tells whether the check-in is
  // still there to take, or was used up by that very ballot.
  bool landed = landed_.wait_until(lock, deadline,
                                   [&] { return flightOf(station, student_id) == flights_.end(); });
  if (!landed) return Taken{std::nullopt, true};
  // Looked up only after the wait, which lets go of the mutex: the check-in may have been
  // consumed, removed or replaced meanwhile.
  auto found = by_station_.find(station);
  if (found == by_station_.end() || found->second.student.StudentID != student_id) return {};
  flights_.push_back(Ticket{station, student_id, found->second.number});
  return Taken{flights_.back(), false};
}

CheckIns::Taken CheckIns::HoldStudent(const std::string& student_id) {
  std::lock_guard<std::mutex> lock(mu_);
  // Matches the student at any station, and doesn't wait as Hold does.
  for (const Ticket& flight : flights_) {
    if (flight.student_id == student_id) return Taken{std::nullopt, true};
  }
  for (const auto& [station, entry] : by_station_) {
    if (entry.student.StudentID != student_id) continue;
    flights_.push_back(Ticket{station, student_id, entry.number});
    return Taken{flights_.back(), false};
  }
  return {};
}

// The number keeps a ticket that already landed from ending a newer flight of the same pair.
// Everyone is woken because waiters may be waiting for different pairs.
void CheckIns::land(const Ticket& ticket) {
  auto flight = flightOf(ticket.station, ticket.student_id);
  if (flight != flights_.end() && flight->number == ticket.number) flights_.erase(flight);
  landed_.notify_all();
}

void CheckIns::Consume(const Ticket& ticket) {
  std::lock_guard<std::mutex> lock(mu_);
  // Landing and erasing share one lock, so a woken Hold can't see the used check-in in between.
  land(ticket);
  // The jury may have cancelled the check-in and made it again elsewhere
  // while the ballot was being stored: a student who voted waits nowhere.
  std::erase_if(by_station_, [&](const auto& entry) {
    return entry.second.student.StudentID == ticket.student_id;
  });
}

void CheckIns::Release(const Ticket& ticket) {
  std::lock_guard<std::mutex> lock(mu_);
  land(ticket);
}

}  // namespace pelmora::api
