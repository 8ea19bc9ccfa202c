// The API: the Server object with its route table, guards and handlers.
//
// Thread safety: handlers and guards run on many request threads at once.
// Everything but pending_ and the throttle is read-only after construction;
// pending_ is touched only under pendingMu_, which is never held while the
// store or the account manager is called; the throttle and sightings_ guard
// themselves.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth.h"
#include "backup/backup.h"
#include "server/http.h"
#include "server/kept.h"
#include "server/photos.h"
#include "server/reply.h"
#include "server/router.h"
#include "server/sightings.h"
#include "server/throttle.h"
#include "store/store.h"

namespace pelmora::server {

struct ServerOptions {
  // A clock that does not jump when the wall clock is changed; tests replace it.
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
  // How many device addresses the station health remembers at most.
  size_t sightingsCapacity = 4096;
  // The automatic copies, told of every ballot and every close; none in tests
  // that do not need them.
  std::shared_ptr<backup::AutoBackup> backups;
  // Limits on password guesses (sign-in and recovery) per client address.
  ThrottleOptions guesses;
};

// Whether `address` is an IP address of this computer's loopback: 127.0.0.0/8
// (also IPv4-mapped) or ::1. Text that is no address, or that carries a zone,
// is not.
bool isLoopback(std::string_view address);

// The host part of a "host:port" or "[host]:port" text, or the whole text
// when it cannot be split that way.
std::string deviceAddress(std::string_view remote_addr);

// The value of the first cookie named `name` across the Cookie headers.
std::optional<std::string> cookieValue(const Request& request, std::string_view name);

class Server {
 public:
  Server(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
         ServerOptions options = {});
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Registers every API route behind its guard, in the route table's order.
  // The Server must outlive the router.
  void RegisterRoutes(Router& router);

  // The role of the request's session, or nothing when it has none.
  std::optional<std::string> role(const Request& request) const;
  // Who makes a change, for the record: the session's user name, or "este
  // computador" for a request without a session.
  std::string actor(const Request& request) const;
  // Whether the request may use the voting station's endpoints: the computer
  // itself, an enabled station, or an administrator's or operator's session.
  bool stationAllowed(const Request& request) const;

  // The guards: each writes its refusal, or calls `next`. requireStation
  // also notes when the device was last seen.
  Handler requireSession(Handler next) const;
  Handler requireOperator(Handler next) const;
  Handler requireAdmin(Handler next) const;
  Handler requireStation(Handler next) const;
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
  void handleElection(const Request& request, Response& response);
  void saveElection(const Request& request, Response& response);
  void writeActiveElection(Response& response, bool linked);
  void handleCourses(const Request& request, Response& response);
  void handleRoll(const Request& request, Response& response);
  void importRoll(const Request& request, Response& response);
  void handleOpen(const Request& request, Response& response);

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

  // Reports and backup.
  void handleParticipation(const Request& request, Response& response);
  void handleResults(const Request& request, Response& response);
  void handleAudit(const Request& request, Response& response);
  void handleBackup(const Request& request, Response& response);
  void handleOpening(const Request& request, Response& response);
  void handleBackups(const Request& request, Response& response);

  // `handler` as a Handler bound to this Server.
  Handler bind(void (Server::*handler)(const Request&, Response&));

  std::shared_ptr<store::Store> store_;
  std::shared_ptr<auth::Manager> auth_;
  ServerOptions options_;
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
  std::shared_ptr<const std::vector<std::string>> rollStudents(uint64_t generation);
  std::shared_ptr<const EncodedReply> makeRollReply();
  std::shared_ptr<const EncodedReply> makeResultsReply();
  std::shared_ptr<const EncodedReply> makeAuditReply();
  Kept<BallotParts> ballotParts_;
  Kept<EncodedReply> ballots_[2][2];             // [photos as addresses][voting open]
  Kept<std::vector<std::string>> rollStudents_;  // each student's JSON up to its mark
  Kept<EncodedReply> roll_;
  Kept<EncodedReply> elections_[2];  // [photos as addresses]
  Kept<EncodedReply> participation_;
  Kept<EncodedReply> results_;
  Kept<EncodedReply> audit_;

  // When each address last passed the station guard or asked "/api/station".
  mutable Sightings sightings_;
  void noteSeen(const Request& request) const;
  // Whether a password guess from this request may run now; when not, the
  // 429 refusal is written. Loopback, where the teacher sits, is exempt.
  bool guessAllowed(const Request& request, Response& response);
  // The guess succeeded: its address starts afresh.
  void guessSucceeded(const Request& request);
  Throttle guesses_;

  std::mutex pendingMu_;
  std::map<std::string, std::chrono::steady_clock::time_point> pending_;  // GUARDED_BY(pendingMu_)
};

// Devices kept on the waiting list at most; past this the one that asked
// longest ago goes.
inline constexpr size_t kMaxPendingStations = 200;

}  // namespace pelmora::server
