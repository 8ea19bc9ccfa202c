// Voting station endpoints: devices asking to become stations, their
// registration, the ballot, the vote, and the students' address.
#include <algorithm>
#include <ctime>
#include <set>

#include "election/election.h"
#include "server/api.h"
#include "server/api_internal.h"
#include "server/records_json.h"
#include "server/server.h"

namespace pelmora::server {
namespace {

using internal::decodeBody;
using internal::kBadData;
using internal::kMethodNotAllowed;

constexpr std::string_view kIPMissing = "falta la IP";
// A device that stops asking leaves the waiting list after this long.
constexpr std::chrono::seconds kPendingLifetime{600};

// The wall-clock time of a moment of the steady clock, `ago` before the
// wall-clock time `now`.
std::time_t wallTimeAgo(std::time_t now, std::chrono::steady_clock::duration ago) {
  // The cast drops fractions of a second: 90.9 seconds ago becomes now minus 90.
  return now - std::chrono::duration_cast<std::chrono::seconds>(ago).count();
}

}  // namespace

void Server::noteSeen(const Request& request) const {
  sightings_.Record(deviceAddress(request.remote_addr), options_.clock());
}

// Tells a device whether it counts as a station. One that does not enters pending_ by asking, and
// each further question renews its time, so it stays listed while it keeps asking.
void Server::handleStation(const Request& request, Response& response) {
  std::string address = deviceAddress(request.remote_addr);
  bool enabled = stationAllowed(request);
  // Noted for refused devices too, unlike in requireStation, so a device enabled later may already
  // have a last-seen time.
  noteSeen(request);
  if (!enabled) {
    std::chrono::steady_clock::time_point now = options_.clock();
    std::lock_guard<std::mutex> lock(pendingMu_);
    // Only a new address can push another out: with 200 waiting, one more replaces the entry with
    // the oldest time, while a device already listed just renews its own.
    if (pending_.size() >= kMaxPendingStations && !pending_.contains(address)) {
      pending_.erase(
          std::min_element(pending_.begin(), pending_.end(),
                           [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
    pending_[address] = now;
  }
  writeJSON(response, 200, Assembled({{"enabled", enabled}, {"ip", address}}));
}

void Server::handleStations(const Request& request, Response& response) {
  if (internal::isGet(request)) return listStations(response);
  if (internal::isPost(request)) return enableStation(request, response);
  if (internal::isDelete(request)) return removeStation(request, response);
  writeError(response, 405, kMethodNotAllowed);
}

void Server::listStations(Response& response) {
  // Read before pendingMu_ is taken, because that lock is never held during a store call.
  std::vector<store::Station> stations = store_->ListStations();
  std::set<std::string, std::less<>> registered;
  // Disabled stations count as registered too, so they are not offered as waiting.
  for (const store::Station& station : stations) registered.insert(station.IP);
  std::chrono::steady_clock::time_point now = options_.clock();
  ordered_json waiting = ordered_json::array();
  {
    std::lock_guard<std::mutex> lock(pendingMu_);
    for (auto entry = pending_.begin(); entry != pending_.end();) {
      // The lifetime is enforced here, when the list is read, and not by a timer; an entry exactly
      // 600 seconds old still stays.
      if (now - entry->second > kPendingLifetime) {
        entry = pending_.erase(entry);
        continue;
      }
      if (!registered.contains(entry->first)) waiting.push_back(entry->first);
      ++entry;
    }
  }
  writeJSON(response, 200,
            Assembled({{"pending", std::move(waiting)}, {"stations", RecordList(stations)}}));
}

// Each enabled station in the order of the station list, with the local time
// at which it was last seen (null: never since the program started). Times
// are kept on the steady clock and turned into wall-clock times only here, so
// that a change of the computer's clock does not move how long ago a station
// was seen.
void Server::handleStationHealth(const Request& request, Response& response) {
  if (!internal::isGet(request)) return writeError(response, 405, kMethodNotAllowed);
  std::vector<store::Station> stations = store_->ListStations();
  // Both clocks are read together so that they stand for one moment: a sighting 90 seconds before
  // steady_now is shown as wall_now minus 90.
  std::chrono::steady_clock::time_point steady_now = options_.clock();
  std::time_t wall_now = std::time(nullptr);
  ordered_json health = ordered_json::array();
  for (const store::Station& station : stations) {
    if (!station.Enabled) continue;
    // Another request may be recorded after steady_now was read; the difference is then negative,
    // and below one second it is cut to zero.
    std::optional<Sightings::TimePoint> seen = sightings_.LastSeen(station.IP);
    ordered_json last_seen =
        seen ? ordered_json(store::localTime(wallTimeAgo(wall_now, steady_now - *seen))) : nullptr;
    health.push_back(Assembled({{"ip", station.IP}, {"lastSeen", std::move(last_seen)}}));
  }
  writeJSON(response, 200,
            Assembled({{"now", store::localTime(wall_now)}, {"stations", std::move(health)}}));
}

void Server::enableStation(const Request& request, Response& response) {
  std::string ip, label;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    ip = election::TrimSpace(fields.Text("ip"));
    label = election::TrimSpace(fields.Text("label"));
  });
  if (!ok || ip.empty()) return writeError(response, 400, kIPMissing);
  // The store comes first: if it fails, the device stays on the waiting list.
  Status status = store_->EnableStation(ip, label);
  if (!status.ok()) return writeError(response, 500, status.message());
  {
    std::lock_guard<std::mutex> lock(pendingMu_);
    pending_.erase(ip);
  }
  internal::writeOk(response);
}

void Server::removeStation(const Request& request, Response& response) {
  std::string ip;
  // A body that cannot be decoded names no address; removing it succeeds.
  decodeBody(request, [&](election::FieldReader& fields) { ip = fields.Text("ip"); });
  Status status = store_->RemoveStation(election::TrimSpace(ip));
  if (!status.ok()) return writeError(response, 500, status.message());
  internal::writeOk(response);
}

// The caller shares ownership of the text, so it stays valid when another thread replaces the kept
// one. Null means that nothing is kept for this generation.
std::shared_ptr<const std::string> Server::keptBallotPositions(uint64_t generation) {
  std::lock_guard<std::mutex> lock(ballotMu_);
  return generation == ballotGeneration_ ? ballotPositions_ : nullptr;
}

void Server::keepBallotPositions(uint64_t generation, std::shared_ptr<const std::string> json) {
  // Both fields change under one lock, so no reader pairs a text with another generation. If a
  // slower request stores an older one last, the next lookup misses and the positions are encoded
  // again.
  std::lock_guard<std::mutex> lock(ballotMu_);
  ballotGeneration_ = generation;
  ballotPositions_ = std::move(json);
}

void Server::handleBallot(const Request& request, Response& response) {
  // The header is enough while the kept positions match its generation; only a miss loads the
  // whole ballot and encodes it.
  std::optional<store::Store::BallotView> ballot = store_->GetBallotHeader();
  if (!ballot) return writeError(response, 404, store::ErrNoElection.text);
  std::shared_ptr<const std::string> positions = keptBallotPositions(ballot->Generation);
  if (!positions) {
    ballot = store_->GetBallot();
    if (!ballot) return writeError(response, 404, store::ErrNoElection.text);
    positions =
        std::make_shared<const std::string>(DumpJSON(election::ListToJson(ballot->Positions)));
    // Kept under the generation of the second read: if the header said 7 and a save made it 8 in
    // between, the positions belong to 8.
    keepBallotPositions(ballot->Generation, positions);
  }
  // {"open", "positions", "title"}: ascending keys, as Assembled writes them.
  std::string reply = ballot->Open ? "{\"open\":true" : "{\"open\":false";
  // The open flag and the title come from this request's own read and are not kept; the positions
  // are already JSON and must not be encoded again.
  reply.append(",\"positions\":").append(*positions);
  reply.append(",\"title\":").append(DumpJSON(ballot->Title)).append("}");
  writeJSONText(response, 200, std::move(reply));
}

void Server::handleVote(const Request& request, Response& response) {
  if (!internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  std::string student_id;
  std::map<std::string, std::string> choices;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    student_id = fields.Text("studentId");
    choices = fields.TextMap("choices");
  });
  if (!ok) return writeError(response, 400, kBadData);
  Status status = store_->MarkAndVote(student_id, choices);
  if (!status.ok()) {
    // 409 says that the vote clashes with the present state, already cast or voting closed; other
    // failures are answered 400.
    bool conflict = status.Is(store::ErrAlreadyVoted) || status.Is(store::ErrVotingClosed);
    return writeError(response, conflict ? 409 : 400, status.message());
  }
  if (options_.backups) options_.backups->BallotCast();
  internal::writeOk(response);
}

void Server::handleAddress(const Request& request, Response& response) {
  std::string_view host = request.Header("Host");
  // Reuses the port the asking browser used but not its host name, since "localhost" would mean
  // each student's own device: "localhost:9000" gives LANIP() with port 9000.
  size_t colon = host.rfind(':');
  std::string port = colon == std::string_view::npos ? "8080" : std::string(host.substr(colon + 1));
  std::string url = "http://" + LANIP() + ":" + port + "/votar";
  writeJSON(response, 200, Assembled({{"url", url}}));
}

}  // namespace pelmora::server
