// The election's API, src/api: the Api object with its route table
// (routes.cpp), guards and handlers, above the transport of src/http and over
// the store, the accounts, the audit and the automatic copies. service.h
// puts it together with the front end's files for main.
//
// Thread safety: handlers and guards run on many request threads at once.
// Everything but the kept replies, the throttle, the sightings, the
// channels, the proofs and the pairing requests is read-only after
// construction, and those guard themselves.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "api/checkins.h"
#include "api/kept.h"
#include "api/once.h"
#include "api/pairing_requests.h"
#include "api/photos.h"
#include "api/proofs.h"
#include "api/sightings.h"
#include "api/throttle.h"
#include "auth/auth.h"
#include "auth/channels.h"
#include "auth/hpke.h"
#include "backup/backup.h"
#include "http/http.h"
#include "http/reply.h"
#include "http/router.h"
#include "store/store.h"

namespace pelmora::api {

using http::EncodedReply;
using http::Handler;
using http::Request;
using http::Response;
using http::Router;

// The cookie that carries a session's token.
inline constexpr std::string_view kSessionCookie = "sesion";

struct ApiOptions {
  // A clock that does not jump when the wall clock is changed; tests replace it.
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
  // How many device addresses the station health remembers at most.
  size_t sightingsCapacity = 4096;
  // The automatic copies, told of every ballot and every close; none in tests
  // that do not need them.
  std::shared_ptr<backup::AutoBackup> backups;
  // Limits on password guesses (sign-in and recovery) per client address.
  ThrottleOptions guesses;
  // The port the program listens on, for the voting address it shows.
  int port = 8080;
  // The device channels, shared with the head check; the Api makes its own
  // when none is given.
  std::shared_ptr<auth::Channels> channels;
};

// Where a check-in is cleared by the address of its station.
inline constexpr std::string_view kCheckInsPrefix = "/api/checkins/";

// Devices kept on the waiting list at most; past this the one that asked
// longest ago goes.
inline constexpr size_t kMaxPendingStations = 200;

// The roll's students, each as JSON text up to its voted mark, and a tag
// that names the roll by its content, so that it holds across restarts.
struct RollStudents {
  std::vector<std::string> texts;
  std::string tag;
};

class Api {
 public:
  Api(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
      ApiOptions options = {});
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  // Registers every API route behind its guard, in the route table's order,
  // each after the check of the device channel its request names. The Api
  // must outlive the router, and dispatches sealed requests through it.
  void RegisterRoutes(Router& router);

  // The role of the request's session, or nothing when it has none.
  std::optional<std::string> role(const Request& request) const;
  // Who makes a change, for the record: the session's user name, or "este
  // computador" for a request without a session.
  std::string actor(const Request& request) const;
  // Whether the request may use the voting station's endpoints: the computer
  // itself, an enabled station, or an administrator's or operator's session.
  bool stationAllowed(const Request& request) const;
  // Whether the request's session may enable stations (an administrator's
  // or an operator's): whoever may do that may vote where they sit.
  bool mayEnableStations(const Request& request) const;

  // The guards: each writes its refusal, or calls `next`. requireStation
  // also notes when the device was last seen.
  Handler requireSession(Handler next) const;
  Handler requireOperator(Handler next) const;
  Handler requireAdmin(Handler next) const;
  Handler requireStation(Handler next) const;
  // As requireStation, and lets any session through as well: what a juror's
  // panel shows, such as the candidates' photos.
  Handler requireStationOrSession(Handler next) const;
  // A station paired with a booth writes (votes, gives a check-in back)
  // only through that booth's channel, and votes only sealed when `sealed`.
  // Unpaired stations, this computer and sessions that may enable stations
  // pass as before.
  Handler requirePairedBooth(Handler next, bool sealed) const;
  // Checks the device channel a request names, once, before its guard:
  // refused when the code, the counter or the owner does not hold; else the
  // proof is held for the guards and handlers to read.
  Handler proven(Handler next) const;
  // Gives a successful reply an entity tag and "Cache-Control: no-cache", so
  // that browsers revalidate it and get 304 while it has not changed.
  static Handler conditional(Handler next);

 private:
  // Accounts and sessions.
  void handleAccount(const Request& request, Response& response);
  void handleLogin(const Request& request, Response& response);
  void handleLogout(const Request& request, Response& response);
  void handleRecover(const Request& request, Response& response);
  void handleSession(const Request& request, Response& response);
  void handleUsers(const Request& request, Response& response);
  void addUser(const Request& request, Response& response);
  void deleteUser(const Request& request, Response& response);

  // Election administration.
  void handleElections(const Request& request, Response& response);
  void handleSelectElection(const Request& request, Response& response);
  void handleElectionRolls(const Request& request, Response& response);
  void handleElection(const Request& request, Response& response);
  void saveElection(const Request& request, Response& response);
  void writeActiveElection(Response& response, bool linked);
  void handleCourses(const Request& request, Response& response);
  void handleRoll(const Request& request, Response& response);
  void handleRollMarks(const Request& request, Response& response);
  void importRoll(const Request& request, Response& response);
  void handleOpen(const Request& request, Response& response);
  // Writes why the active election's set-up can open neither voting nor a
  // rehearsal of it, and says whether it did.
  bool refusedOpening(Response& response);
  // The rehearsal: GET its state, POST {"action": "start" | "end" | "erase"}.
  void handleRehearsal(const Request& request, Response& response);
  void eraseRehearsal(const Request& request, Response& response);
  // {"possible", "state"}, and "erased" after an erasure.
  void writeRehearsal(Response& response, std::optional<int64_t> erased);
  // What follows every close of voting, whichever request made it: the
  // closing copy, and an empty jury's table.
  void votingClosed();

  // Sealed requests (sealed.cpp) and booth pairing (handlers_pairing.cpp).
  void handleKey(const Request& request, Response& response);
  void handleSealed(const Request& request, Response& response);
  void handlePair(const Request& request, Response& response);
  void handleStationPairing(const Request& request, Response& response);
  // The name of the program's key; nothing when it could not be made.
  std::optional<std::string> keyId() const;
  // A channel for `owner` with the key that `sealed` exports, its id set
  // in the reply's header; nothing when the random source failed.
  std::optional<std::string> openChannel(const auth::hpke::Context& sealed,
                                         auth::ChannelOwner owner, Response& response);
  // The pairing digest of the enabled station at `address` ("" while it has
  // none), or nothing when it is no enabled station.
  std::optional<std::string> pairingOf(const std::string& address) const;
  // Pairs a station just enabled with the one booth that asked from there.
  void pairOnEnabling(const std::string& address);
  // Whether a booth other than the paired one asked for the station lately.
  bool otherDeviceAsked(const store::Station& station) const;
  // Whether a station write may go on: see requirePairedBooth.
  bool boothProven(const Request& request, bool sealed) const;
  // Whether the owner of a channel still stands: its session lives, or the
  // booth asks from its address and that station is still paired with it.
  bool ownerLives(const auth::ChannelOwner& owner, const Request& request) const;
  // The session a request names: through its channel, else its cookie.
  struct SessionRef {
    std::string token;
    auth::SessionKind via;
  };
  std::optional<SessionRef> sessionOf(const Request& request) const;

  // Voting stations.
  void handleStation(const Request& request, Response& response);
  void handleStations(const Request& request, Response& response);
  void handleStationHealth(const Request& request, Response& response);
  void listStations(Response& response);
  void enableStation(const Request& request, Response& response);
  void removeStation(const Request& request, Response& response);
  void handleBallot(const Request& request, Response& response);
  void handleVote(const Request& request, Response& response);
  void handleAddress(const Request& request, Response& response);
  void handlePhoto(const Request& request, Response& response);

  // The jury's table.
  void handleCheckIns(const Request& request, Response& response);
  void listCheckIns(Response& response);
  void addCheckIn(const Request& request, Response& response);
  void removeCheckIn(const Request& request, Response& response);
  void giveBackCheckIn(const Request& request, Response& response);
  // Whether the active election asks the jury to check each student in.
  bool checkInRequired();
  struct Refusal {
    int status = 0;
    std::string_view text;
  };
  // Why `student_id` may not be checked in at `ip` now: voting closed, no
  // check-in in this election, a student or a station unknown, or the
  // student voted. Fills `student` and `station` as far as it read them.
  std::optional<Refusal> checkInRefusal(const std::string& student_id, const std::string& ip,
                                        std::optional<election::Student>& student,
                                        std::optional<store::Station>& station);
  // The answer to a vote that found no check-in to take at its station.
  void refuseWithoutCheckIn(Response& response, const CheckIns::Taken& taken, bool open,
                            const std::string& student_id,
                            const std::map<std::string, std::string>& choices,
                            const std::optional<std::string>& cast_key);

  // Paper votes: the students marked at the jury's table, and the count.
  void handlePaperVoters(const Request& request, Response& response);
  void markOnPaper(const Request& request, Response& response);
  void handlePaperCount(const Request& request, Response& response);
  void savePaperCount(const Request& request, Response& response);

  // Reports and backup.
  void handleParticipation(const Request& request, Response& response);
  void handleResults(const Request& request, Response& response);
  void handleAudit(const Request& request, Response& response);
  void handleBackup(const Request& request, Response& response);
  void handleOpening(const Request& request, Response& response);
  void handleInstitution(const Request& request, Response& response);
  void handleBackups(const Request& request, Response& response);

  // `handler` as a Handler bound to this Api.
  Handler bind(void (Api::*handler)(const Request&, Response&));

  std::shared_ptr<store::Store> store_;
  std::shared_ptr<auth::Manager> auth_;
  ApiOptions options_;
  // The program's key pair for sealed requests, made at start; nothing when
  // the random source failed (sealed requests are then refused).
  const std::optional<auth::hpke::KeyPair> key_;
  std::shared_ptr<auth::Channels> channels_;
  mutable Proofs proofs_;
  // The sealed requests opened so far, each by its encapsulated key: a
  // whole election's ballots and sign-ins fit many times over.
  Once opened_{1 << 16};
  PairingRequests pairing_requests_{kMaxPendingStations};
  const Router* router_ = nullptr;
  // Replies and their parts kept while the store's generations hold, so
  // that the many requests that find nothing changed cost no load, no
  // encoding and no compression. Kept under the configuration generation:
  // the ballot's parts and the roll's students; under it and the open flag:
  // the ballot replies; under the data generation: the rest.
  struct BallotParts {
    uint64_t generation = 0;       // the configuration generation read
    std::string positions;         // JSON text, photos inside
    std::string linked_positions;  // JSON text, photos as addresses
    PhotoIndex photos;
  };
  std::shared_ptr<const BallotParts> ballotParts(uint64_t generation);
  std::shared_ptr<const RollStudents> rollStudents(uint64_t generation);
  // The roll's students and marks as one read.
  struct MarkedRoll {
    std::shared_ptr<const RollStudents> students;
    std::vector<bool> marks;
  };
  std::optional<MarkedRoll> markedRoll();
  std::shared_ptr<const EncodedReply> makeRollReply();
  std::shared_ptr<const EncodedReply> makeRollMarksReply();
  std::shared_ptr<const EncodedReply> makeResultsReply();
  std::shared_ptr<const EncodedReply> makeAuditReply();
  // Writes the reply that `kept` holds for the store's data generation,
  // made by `make` when the data changed since.
  template <typename Make>
  void writeKept(Response& response, Kept<EncodedReply>& kept, Make make) {
    const uint64_t generation = store_->DataGeneration();
    writeEncoded(response, kept.Get(generation, [&]() -> Kept<EncodedReply>::Made {
      return {generation, make()};
    }));
  }
  Kept<BallotParts> ballotParts_;
  Kept<EncodedReply> ballots_[2][2];  // [photos as addresses][voting open]
  Kept<RollStudents> rollStudents_;
  Kept<EncodedReply> roll_;
  Kept<EncodedReply> rollMarks_;
  Kept<EncodedReply> elections_[2];  // [photos as addresses]
  Kept<EncodedReply> participation_;
  Kept<EncodedReply> results_;
  Kept<EncodedReply> audit_;

  // When each address last passed the station guard or asked "/api/station";
  // this computer under kThisComputerStation, and only for the latter, which
  // its booth alone asks (the panel on this computer passes the guard too).
  mutable Sightings sightings_;
  void noteSeen(const Request& request) const;
  // The local time at which `station` was last seen, or null: never since the
  // program started. Times are kept on the steady clock and turned into
  // wall-clock times only here, so that a change of the computer's clock does
  // not move how long ago a station was seen.
  nlohmann::ordered_json lastSeenJSON(const std::string& station,
                                      std::chrono::steady_clock::time_point steady_now,
                                      std::time_t wall_now) const;
  // Whether a password guess at `target` from this request, made at
  // `attempted`, may run now; when not, the 429 refusal is written.
  // Loopback, where the teacher sits, is exempt.
  bool guessAllowed(const Request& request, std::string_view target,
                    Throttle::Clock::time_point attempted, Response& response);
  // The guess succeeded: its target starts afresh from its device.
  void guessSucceeded(const Request& request, std::string_view target,
                      Throttle::Clock::time_point attempted);
  GuessThrottle guesses_;
  // When each device that is not a station last asked to become one.
  mutable Sightings waiting_{kMaxPendingStations};
  CheckIns checkIns_;
};

}  // namespace pelmora::api
