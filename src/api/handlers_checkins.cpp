// The jury's table: checking students in at stations, the list of stations
// with whom each holds, and a booth giving its own check-in back.
#include <ctime>

#include "api/api.h"
#include "api/checkins.h"
#include "api/internal.h"
#include "election/election.h"
#include "http/peer.h"
#include "platform/platform.h"

namespace pelmora::api {
namespace {

using internal::decodeBody;
using internal::kBadData;
using internal::kMethodNotAllowed;

constexpr std::string_view kCheckInOff = "esta elección no usa la identificación por el jurado";
constexpr std::string_view kNoSuchStation = "ese puesto de votación no está habilitado";

ordered_json stationEntry(const store::Station& station, const std::optional<CheckIn>& student) {
  ordered_json entry =
      WithCheckInFields(ordered_json{{"ip", station.IP}, {"label", station.Label}}, student);
  entry["since"] = student ? ordered_json(platform::LocalTimeText(student->Since)) : nullptr;
  return entry;
}

const store::Station& thisComputer() {
  static const store::Station station{std::string(kThisComputerStation),
                                      std::string(kThisComputerLabel), true, ""};
  return station;
}

}  // namespace

bool Api::checkInRequired() {
  std::optional<store::Store::BallotView> header = store_->GetBallotHeader();
  return header && header->CheckIn;
}

void Api::handleCheckIns(const Request& request, Response& response) {
  if (internal::isGet(request)) return listCheckIns(response);
  if (internal::isPost(request)) return addCheckIn(request, response);
  writeError(response, 405, kMethodNotAllowed);
}

// Each enabled station, then this computer once a booth opened there (or it
// holds a check-in): with whom it holds, whom it gave back to the jury, and
// when it was last seen, beside the server's clock, so that the jury offers
// only the stations that are there.
void Api::listCheckIns(Response& response) {
  std::chrono::steady_clock::time_point steady_now = options_.clock();
  std::time_t wall_now = std::time(nullptr);
  ordered_json list = ordered_json::array();
  auto add = [&](const store::Station& station) {
    ordered_json entry = stationEntry(station, checkIns_.At(station.IP));
    std::optional<std::string> returned = checkIns_.Returned(station.IP);
    entry["returned"] = returned ? ordered_json(*returned) : nullptr;
    entry["lastSeen"] = lastSeenJSON(station.IP, steady_now, wall_now);
    list.push_back(std::move(entry));
  };
  for (const store::Station& station : store_->ListStations()) {
    if (station.Enabled && StationOf(station.IP) != kThisComputerStation) add(station);
  }
  const std::string here(kThisComputerStation);
  if (sightings_.LastSeen(here) || checkIns_.At(here) || checkIns_.Returned(here)) {
    add(thisComputer());
  }
  writeJSON(response, 200,
            Assembled({{"now", platform::LocalTimeText(wall_now)}, {"stations", std::move(list)}}));
}

std::optional<Api::Refusal> Api::checkInRefusal(const std::string& student_id,
                                                const std::string& ip,
                                                std::optional<election::Student>& student,
                                                std::optional<store::Station>& station) {
  std::optional<store::Store::BallotView> header = store_->GetBallotHeader();
  if (!header || !header->Open) return Refusal{409, store::ErrVotingClosed.text};
  if (!header->CheckIn) return Refusal{409, kCheckInOff};
  student = store_->GetStudent(student_id);
  if (!student) return Refusal{404, store::ErrNotOnRoll.text};
  // This computer, under any of its loopback addresses, needs no enabling.
  station = StationOf(ip) == kThisComputerStation ? thisComputer() : store_->EnabledStation(ip);
  if (!station) return Refusal{404, kNoSuchStation};
  if (student->HasVoted) return Refusal{409, store::ErrAlreadyVoted.text};
  return std::nullopt;
}

void Api::addCheckIn(const Request& request, Response& response) {
  std::string student_id, ip;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    student_id = fields.Text("studentId");
    ip = election::TrimSpace(fields.Text("station"));
  });
  if (!ok) return writeError(response, 400, kBadData);
  std::optional<election::Student> student;
  std::optional<store::Station> station;
  if (auto refusal = checkInRefusal(student_id, ip, student, station)) {
    return writeError(response, refusal->status, refusal->text);
  }
  CheckIn entry{student->ID, student->Name, student->Grade, student->Course, std::time(nullptr)};
  const std::string at = station->IP;  // this computer's one address for any of its own
  Result<uint64_t> added = checkIns_.Add(at, entry);
  if (!added.ok()) return writeError(response, 409, added.status().message());
  // Asked again once the check-in stands, so that the check and the add are
  // one step: a close, a ballot of this student or the removal of the
  // station that this second look does not see yet clears the table after
  // the add, and one that it sees takes the check-in back here.
  if (auto refusal = checkInRefusal(student_id, ip, student, station)) {
    checkIns_.Withdraw(at, added.value());
    return writeError(response, refusal->status, refusal->text);
  }
  writeJSON(response, 200, stationEntry(*station, entry));
}

void Api::removeCheckIn(const Request& request, Response& response) {
  if (!internal::isDelete(request)) return writeError(response, 405, kMethodNotAllowed);
  checkIns_.Remove(StationOf(request.path.substr(kCheckInsPrefix.size())));
  internal::writeOk(response);
}

void Api::giveBackCheckIn(const Request& request, Response& response) {
  if (!internal::isDelete(request)) return writeError(response, 405, kMethodNotAllowed);
  // The booth names the student it gave back, so that a give-back that
  // arrives late never clears the check-in the jury made after it. A body
  // that names nobody gives back whatever the station holds.
  std::optional<std::string> student_id;
  bool ok = request.body.empty() || decodeBody(request, [&](election::FieldReader& fields) {
              std::string named = fields.Text("studentId");
              if (!named.empty()) student_id = std::move(named);
            });
  if (!ok) return writeError(response, 400, kBadData);
  checkIns_.GiveBack(StationOf(http::RemoteHost(request.remote_addr)), student_id);
  internal::writeOk(response);
}

}  // namespace pelmora::api
