/*
 * Ties the server's URL paths to its member handlers and sets what each request passes through on
 * the way. A route is built from the inside out: bind turns a member function into a Handler,
 * conditional may encode its response, and a require wrapper stands outermost. The bound handlers
 * share the one Server and its store, auth and options.
 */
#include "server/api.h"

namespace pelmora::server {

// The last two initializers read the member options_, since the parameter has been moved from by
// then. Members are initialized in declaration order, so options_ must stay declared before
// sightings_ and guesses_.
Server::Server(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
               ServerOptions options)
    : store_(std::move(store)),
      auth_(std::move(auth)),
      options_(std::move(options)),
      sightings_(options_.sightingsCapacity) ,
      guesses_(options_.guesses) {}

// Runs the handler first and then works on its finished response, so `next` must leave the whole
// body in place.
Handler Server::conditional(Handler next) {
  return [next = std::move(next)](const Request& request, Response& response) {
    next(request, response);
    // A response the handler encoded itself is not encoded twice, and any status other than 200
    // keeps its body as written.
    if (!response.encoded && response.status == 200) {
      writeEncoded(response, EncodeResponse(response));
    }
    // Set whatever the status: a cache may keep the response but must ask again before reusing it.
    response.SetHeader("Cache-Control", "no-cache");
  };
}

// The Handler captures a bare `this`, so the Server must outlive the router that holds it.
Handler Server::bind(void (Server::*handler)(const Request&, Response&)) {
  return [this, handler](const Request& request, Response& response) {
    (this->*handler)(request, response);
  };
}

void Server::RegisterRoutes(Router& router) {
  router.Handle("/api/account", bind(&Server::handleAccount));
  router.Handle("/api/login", bind(&Server::handleLogin));
  router.Handle("/api/logout", bind(&Server::handleLogout));
  router.Handle("/api/recover", bind(&Server::handleRecover));
  router.Handle("/api/session", bind(&Server::handleSession));
  router.Handle("/api/users", requireAdmin(bind(&Server::handleUsers)));
  router.Handle("/api/elections", bind(&Server::handleElections));
  router.Handle("/api/elections/select", requireAdmin(bind(&Server::handleSelectElection)));
  router.Handle("/api/election", conditional(bind(&Server::handleElection)));
  router.Handle("/api/courses", requireAdmin(bind(&Server::handleCourses)));
  // The role wrapper goes outside conditional, so a request it turns away never costs a run of the
  // handler or an encoding.
  router.Handle("/api/roll", requireStation(conditional(bind(&Server::handleRoll))));
  router.Handle("/api/open", requireOperator(bind(&Server::handleOpen)));
  router.Handle("/api/station", bind(&Server::handleStation));
  router.Handle("/api/stations", requireOperator(conditional(bind(&Server::handleStations))));
  router.Handle("/api/ballot", requireStation(conditional(bind(&Server::handleBallot))));
  router.Handle("/api/stations/health", requireOperator(bind(&Server::handleStationHealth)));
  router.Handle("/api/vote", requireStation(bind(&Server::handleVote)));
  router.Handle("/api/address", requireSession(bind(&Server::handleAddress)));
  router.Handle("/api/participation",
                requireSession(conditional(bind(&Server::handleParticipation))));
  router.Handle("/api/results", requireSession(conditional(bind(&Server::handleResults))));
  router.Handle("/api/audit", requireSession(conditional(bind(&Server::handleAudit))));
  router.Handle("/api/backup", requireAdmin(bind(&Server::handleBackup)));
  router.Handle("/api/opening", requireSession(bind(&Server::handleOpening)));
  router.Handle("/api/backups", requireOperator(bind(&Server::handleBackups)));
  // Registered by prefix, so that one handler serves the paths that continue after kPhotoPath.
  router.HandlePrefix(std::string(kPhotoPath), requireStation(bind(&Server::handlePhoto)));
}

}  // namespace pelmora::server
