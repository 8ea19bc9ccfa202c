// Voting station endpoints: devices asking to become stations, their
// registration, the ballot, the vote, and the students' address.
#include <algorithm>
#include <ctime>
#include <set>

#include "api/api.h"
#include "api/internal.h"
#include "api/records_json.h"
#include "election/election.h"
#include "http/peer.h"
#include "http/reply.h"
#include "platform/platform.h"
#include "startup/startup.h"

namespace pelmora::api {
namespace {

using internal::decodeBody;
using internal::kBadData;
using internal::kMethodNotAllowed;

constexpr std::string_view kIPMissing = "falta la IP";
constexpr std::string_view kNoPhoto = "no se encontró la foto";
constexpr std::string_view kAskTheJury = "Pide al jurado que te habilite en este puesto.";
constexpr std::string_view kVoteStillSaving =
    "El computador del docente aún está guardando este voto. Reintentando…";
// How long a ballot sent again waits for the outcome of its first attempt,
// still in flight: well within the booth's own wait for an answer, and short
// enough that an orderly stop still fits in the time Windows gives it.
constexpr std::chrono::milliseconds kVoteInFlightPatience{2000};
// A device that stops asking leaves the waiting list after this long.
constexpr std::chrono::seconds kPendingLifetime{600};

constexpr std::string_view kBadCastKey =
    "la clave del voto no es válida: deben ser de 16 a 64 letras sin tilde, dígitos, «_» o «-»";
constexpr std::string_view kVoteLost = "El voto no se registró.";
// The reply's code for a refused vote: a repeat or a closed box is a
// conflict, a disk that refused the write is insufficient storage (the
// booth tries again), anything else is the ballot's own fault.
int voteRefusalCode(const Status& status) {
  if (internal::diskRefused(status)) return 507;
  if (status.Is(store::ErrAlreadyVoted) || status.Is(store::ErrVotingClosed)) return 409;
  return 400;
}

// The booth's name for its ballot, when it gave one: nothing when absent or
// null; `valid` turns false for anything but a text that IsCastKey accepts.
std::optional<std::string> readCastKey(election::FieldReader& fields, bool& valid) {
  const election::ordered_json* value = fields.Find("castKey");
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string() || !store::IsCastKey(value->get_ref<const std::string&>())) {
    valid = false;
    return std::nullopt;
  }
  return value->get<std::string>();
}

// Stores the ballot, under its key when the booth named one: kCounted, or
// kRepeated for that very ballot sent again under its key.
Result<store::Store::CastOutcome> castBallot(store::Store& store, const std::string& student_id,
                                             const std::map<std::string, std::string>& choices,
                                             const std::optional<std::string>& cast_key) {
  if (cast_key) return store.CastWithKey(student_id, choices, *cast_key);
  if (Status status = store.MarkAndVote(student_id, choices); !status.ok()) return status;
  return store::Store::CastOutcome::kCounted;
}

}  // namespace

void Api::noteSeen(const Request& request) const {
  std::string address = http::RemoteHost(request.remote_addr);
  if (!http::IsLoopback(address)) sightings_.Record(address, options_.clock());
}

ordered_json Api::lastSeenJSON(const std::string& station,
                               std::chrono::steady_clock::time_point steady_now,
                               std::time_t wall_now) const {
  std::optional<Sightings::TimePoint> seen = sightings_.LastSeen(station);
  if (!seen) return nullptr;
  auto ago = std::chrono::duration_cast<std::chrono::seconds>(steady_now - *seen).count();
  return platform::LocalTimeText(wall_now - ago);
}

void Api::handleStation(const Request& request, Response& response) {
  std::string address = http::RemoteHost(request.remote_addr);
  std::string station = StationOf(address);
  bool enabled = stationAllowed(request);
  // This computer's booth is seen under the station's name whichever
  // loopback address asked, 127.0.0.1 itself included.
  if (station == kThisComputerStation) {
    sightings_.Record(station, options_.clock());
  } else {
    noteSeen(request);
  }
  if (!enabled) waiting_.Record(address, options_.clock());
  std::optional<store::Store::BallotView> header;
  if (enabled) header = store_->GetBallotHeader();
  const bool check_in = header && header->CheckIn;
  ordered_json reply = check_in ? Assembled({{"checkIn", CheckInJSON(checkIns_.At(station))},
                                             {"enabled", true},
                                             {"ip", address}})
                                : Assembled({{"enabled", enabled}, {"ip", address}});
  // Every screen of a booth says so while a rehearsal runs; the last key in
  // ascending order, so appended.
  if (header && header->Rehearsal) reply["rehearsal"] = true;
  // With the jury's check-in, whether its table knows this booth as this
  // computer: after "rehearsal" in that order, so appended too.
  if (check_in) reply["thisComputer"] = station == kThisComputerStation;
  writeJSON(response, 200, reply);
  if (!check_in) return;
  // A waiting booth asks every few seconds: a tag lets it get 304 while its
  // check-in has not changed.
  writeEncoded(response, EncodeResponse(response));
  response.SetHeader("Cache-Control", "no-cache");
}

void Api::handleStations(const Request& request, Response& response) {
  if (internal::isGet(request)) return listStations(response);
  if (internal::isPost(request)) return enableStation(request, response);
  if (internal::isDelete(request)) return removeStation(request, response);
  writeError(response, 405, kMethodNotAllowed);
}

void Api::listStations(Response& response) {
  std::vector<store::Station> stations = store_->ListStations();
  std::set<std::string, std::less<>> registered;
  for (const store::Station& station : stations) registered.insert(station.IP);
  ordered_json waiting = ordered_json::array();
  for (std::string& address : waiting_.SeenSince(options_.clock() - kPendingLifetime)) {
    if (!registered.contains(address)) waiting.push_back(std::move(address));
  }
  writeJSON(response, 200,
            Assembled({{"pending", std::move(waiting)}, {"stations", RecordList(stations)}}));
}

// Each enabled station in the order of the station list, with the local time
// at which it was last seen.
void Api::handleStationHealth(const Request& request, Response& response) {
  if (!internal::isGet(request)) return writeError(response, 405, kMethodNotAllowed);
  std::vector<store::Station> stations = store_->ListStations();
  std::chrono::steady_clock::time_point steady_now = options_.clock();
  std::time_t wall_now = std::time(nullptr);
  ordered_json health = ordered_json::array();
  for (const store::Station& station : stations) {
    if (!station.Enabled) continue;
    health.push_back(
        Assembled({{"ip", station.IP},
                   {"lastSeen", lastSeenJSON(StationOf(station.IP), steady_now, wall_now)},
                   {"otherDevice", otherDeviceAsked(station)},
                   {"paired", !station.Pairing.empty()}}));
  }
  writeJSON(
      response, 200,
      Assembled({{"now", platform::LocalTimeText(wall_now)}, {"stations", std::move(health)}}));
}

void Api::enableStation(const Request& request, Response& response) {
  std::string ip, label;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    ip = election::TrimSpace(fields.Text("ip"));
    label = election::TrimSpace(fields.Text("label"));
  });
  if (!ok || ip.empty()) return writeError(response, 400, kIPMissing);
  Status status = store_->EnableStation(ip, label);
  if (!status.ok()) return writeError(response, 500, status.message());
  waiting_.Forget(ip);
  pairOnEnabling(ip);
  internal::writeOk(response);
}

void Api::removeStation(const Request& request, Response& response) {
  std::string ip;
  // A body that cannot be decoded names no address; removing it succeeds.
  decodeBody(request, [&](election::FieldReader& fields) { ip = fields.Text("ip"); });
  ip = election::TrimSpace(ip);
  Status status = store_->RemoveStation(ip);
  if (!status.ok()) return writeError(response, 500, status.message());
  // Enabling the address again must not bring the student back (whoever
  // sits there then would vote as them), nor its booth's channels and
  // pairing: enabled again, the address pairs afresh.
  checkIns_.Remove(ip);
  channels_->CloseStation(ip);
  pairing_requests_.Forget(ip);
  internal::writeOk(response);
}

std::shared_ptr<const Api::BallotParts> Api::ballotParts(uint64_t generation) {
  return ballotParts_.Get(generation, [&]() -> Kept<BallotParts>::Made {
    std::optional<store::Store::BallotView> ballot = store_->GetBallot();
    if (!ballot) return {0, nullptr};
    auto parts = std::make_shared<BallotParts>();
    parts->generation = ballot->Generation;
    parts->positions = DumpJSON(election::ListToJson(ballot->Positions));
    LinkPhotos(ballot->Positions, parts->photos);
    parts->linked_positions = DumpJSON(election::ListToJson(ballot->Positions));
    return {ballot->Generation, std::move(parts)};
  });
}

void Api::handleBallot(const Request& request, Response& response) {
  std::optional<store::Store::BallotView> header = store_->GetBallotHeader();
  if (!header) return writeError(response, 404, store::ErrNoElection.text);
  // Booths ask for the photos as addresses, fetched once each; every other
  // caller gets them inside the ballot.
  const bool linked = AsksPhotoLinks(request.query);
  // Both open states kept apart: the opening must not re-encode a reply
  // that closing would need again.
  Kept<EncodedReply>& kept = ballots_[linked ? 1 : 0][header->Open ? 1 : 0];
  std::shared_ptr<const EncodedReply> reply =
      kept.Get(header->Generation, [&]() -> Kept<EncodedReply>::Made {
        std::shared_ptr<const BallotParts> parts = ballotParts(header->Generation);
        if (!parts) return {0, EncodeError(404, store::ErrNoElection.text)};
        // {"checkIn", "open", "positions", "rehearsal", "title"}: ascending
        // keys, as Assembled writes them; "rehearsal" only while one runs,
        // so that the booths show it.
        std::string text = header->CheckIn ? "{\"checkIn\":true" : "{\"checkIn\":false";
        text.append(header->Open ? ",\"open\":true" : ",\"open\":false");
        text.append(",\"positions\":").append(linked ? parts->linked_positions : parts->positions);
        if (header->Rehearsal) text.append(",\"rehearsal\":true");
        text.append(",\"title\":").append(DumpJSON(header->Title)).append("}\n");
        // Parts of a newer generation than the header's are served, not kept.
        return {parts->generation == header->Generation ? header->Generation : 0,
                EncodeJSONReply(200, std::move(text))};
      });
  writeEncoded(response, std::move(reply));
}

void Api::handlePhoto(const Request& request, Response& response) {
  std::string_view hash = std::string_view(request.path).substr(kPhotoPath.size());
  std::optional<store::Store::BallotView> header = store_->GetBallotHeader();
  std::shared_ptr<const BallotParts> parts = header ? ballotParts(header->Generation) : nullptr;
  if (parts) {
    if (auto photo = parts->photos.find(hash); photo != parts->photos.end()) {
      return writeEncoded(response, photo->second);
    }
  }
  writeError(response, 404, kNoPhoto);
}

void Api::handleVote(const Request& request, Response& response) {
  if (!internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  std::string student_id;
  std::map<std::string, std::string> choices;
  std::optional<std::string> cast_key;
  bool key_ok = true;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    student_id = fields.Text("studentId");
    choices = fields.TextMap("choices");
    cast_key = readCastKey(fields, key_ok);
  });
  if (!ok) return writeError(response, 400, kBadData);
  if (!key_ok) return writeError(response, 400, kBadCastKey);
  // With the jury's check-in, a station casts only for the student checked
  // in there, and the check-in is held until the store has answered: two
  // requests cannot both cast with it, and a refused ballot leaves it be.
  std::optional<CheckIns::Ticket> ticket;
  std::optional<store::Store::BallotView> header = store_->GetBallotHeader();
  if (header && header->CheckIn) {
    CheckIns::Taken taken = checkIns_.Hold(StationOf(http::RemoteHost(request.remote_addr)),
                                           student_id, kVoteInFlightPatience);
    if (!taken.ticket) {
      return refuseWithoutCheckIn(response, taken, header->Open, student_id, choices, cast_key);
    }
    ticket = std::move(taken.ticket);
  }
  Result<store::Store::CastOutcome> outcome = castBallot(*store_, student_id, choices, cast_key);
  const Status& status = outcome.status();
  // A repeat changed nothing, so no copy falls due for it.
  bool counted = outcome.ok() && outcome.value() == store::Store::CastOutcome::kCounted;
  if (ticket) {
    if (counted) {
      checkIns_.Consume(*ticket);
    } else {
      checkIns_.Release(*ticket);
    }
  }
  if (!status.ok())
    return writeError(response, voteRefusalCode(status), internal::refusalText(status, kVoteLost));
  if (counted && options_.backups) options_.backups->BallotCast();
  internal::writeOk(response);
}

void Api::refuseWithoutCheckIn(Response& response, const CheckIns::Taken& taken, bool open,
                               const std::string& student_id,
                               const std::map<std::string, std::string>& choices,
                               const std::optional<std::string>& cast_key) {
  // A ballot whose reply was lost used its check-in up: sent again under
  // its key, it gets the first answer.
  if (cast_key && store_->WasCastWithKey(student_id, choices, *cast_key)) {
    return internal::writeOk(response);
  }
  // Its first attempt is still being stored: only that attempt can tell.
  if (taken.in_flight) return writeError(response, 503, kVoteStillSaving);
  if (!open) return writeError(response, 409, store::ErrVotingClosed.text);
  writeError(response, 409, kAskTheJury);
}

// The port is the one the program listens on: the Host header names the
// panel's way in (maybe a name, maybe no port at all), not the stations'.
void Api::handleAddress(const Request&, Response& response) {
  std::string url = "http://" + startup::LANIP() + ":" + std::to_string(options_.port) + "/votar";
  writeJSON(response, 200, Assembled({{"url", url}}));
}

}  // namespace pelmora::api
