#include "api/checkins.h"

namespace pelmora::api {

const ErrorKind ErrStudentCheckedIn{"ese estudiante ya está habilitado en otro puesto"};
const ErrorKind ErrStationTaken{"ese puesto ya tiene un estudiante habilitado"};

nlohmann::ordered_json WithCheckInFields(nlohmann::ordered_json entry,
                                         const std::optional<CheckIn>& student) {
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

Status CheckIns::Add(const std::string& station, CheckIn student) {
  std::lock_guard<std::mutex> lock(mu_);
  if (by_station_.contains(station)) return Status::Named(ErrStationTaken);
  for (const auto& [place, entry] : by_station_) {
    if (entry.student.StudentID == student.StudentID) return Status::Named(ErrStudentCheckedIn);
  }
  by_station_[station] = Entry{std::move(student), next_number_++, false};
  return Status::Ok();
}

std::optional<CheckIn> CheckIns::At(const std::string& station) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = by_station_.find(station);
  if (found == by_station_.end()) return std::nullopt;
  return found->second.student;
}

void CheckIns::Remove(const std::string& station) {
  std::lock_guard<std::mutex> lock(mu_);
  by_station_.erase(station);
}

void CheckIns::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  by_station_.clear();
}

std::optional<CheckIns::Ticket> CheckIns::Hold(const std::string& station,
                                               const std::string& student_id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = by_station_.find(station);
  if (found == by_station_.end()) return std::nullopt;
  Entry& entry = found->second;
  if (entry.held || entry.student.StudentID != student_id) return std::nullopt;
  entry.held = true;
  return Ticket{station, entry.number};
}

std::optional<CheckIns::Ticket> CheckIns::HoldStudent(const std::string& student_id,
                                                      bool& in_flight) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [station, entry] : by_station_) {
    if (entry.student.StudentID != student_id) continue;
    in_flight = entry.held;
    if (entry.held) return std::nullopt;
    entry.held = true;
    return Ticket{station, entry.number};
  }
  return std::nullopt;
}

CheckIns::Entry* CheckIns::held(const Ticket& ticket) {
  auto found = by_station_.find(ticket.station);
  if (found == by_station_.end() || found->second.number != ticket.number) return nullptr;
  return &found->second;
}

void CheckIns::Consume(const Ticket& ticket) {
  std::lock_guard<std::mutex> lock(mu_);
  if (held(ticket) != nullptr) by_station_.erase(ticket.station);
}

void CheckIns::Release(const Ticket& ticket) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Entry* entry = held(ticket)) entry->held = false;
}

}  // namespace pelmora::api
