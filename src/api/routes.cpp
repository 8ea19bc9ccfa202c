#include "api/api.h"

namespace pelmora::api {

Api::Api(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
         ApiOptions options)
    : store_(std::move(store)),
      auth_(std::move(auth)),
      options_(std::move(options)),
      sightings_(options_.sightingsCapacity),
      guesses_(options_.guesses) {}

Handler Api::conditional(Handler next) {
  return [next = std::move(next)](const Request& request, Response& response) {
    next(request, response);
    if (!response.encoded && response.status == 200) {
      writeEncoded(response, EncodeResponse(response));
    }
    response.SetHeader("Cache-Control", "no-cache");
  };
}

Handler Api::bind(void (Api::*handler)(const Request&, Response&)) {
  return [this, handler](const Request& request, Response& response) {
    (this->*handler)(request, response);
  };
}

void Api::RegisterRoutes(Router& router) {
  router.Handle("/api/account", bind(&Api::handleAccount));
  router.Handle("/api/login", bind(&Api::handleLogin));
  router.Handle("/api/logout", bind(&Api::handleLogout));
  router.Handle("/api/recover", bind(&Api::handleRecover));
  router.Handle("/api/session", bind(&Api::handleSession));
  router.Handle("/api/users", requireAdmin(bind(&Api::handleUsers)));
  router.Handle("/api/elections", bind(&Api::handleElections));
  router.Handle("/api/elections/select", requireAdmin(bind(&Api::handleSelectElection)));
  router.Handle("/api/elections/rolls", requireSession(bind(&Api::handleElectionRolls)));
  router.Handle("/api/election", conditional(bind(&Api::handleElection)));
  router.Handle("/api/courses", requireAdmin(bind(&Api::handleCourses)));
  router.Handle("/api/roll", requireStationOrSession(conditional(bind(&Api::handleRoll))));
  router.Handle("/api/roll/marks", requireStation(conditional(bind(&Api::handleRollMarks))));
  router.Handle("/api/open", requireOperator(bind(&Api::handleOpen)));
  router.Handle("/api/rehearsal", requireOperator(bind(&Api::handleRehearsal)));
  router.Handle("/api/station", bind(&Api::handleStation));
  router.Handle("/api/station/checkin", requireStation(bind(&Api::giveBackCheckIn)));
  router.Handle("/api/stations", requireOperator(conditional(bind(&Api::handleStations))));
  router.Handle("/api/ballot", requireStation(conditional(bind(&Api::handleBallot))));
  router.Handle("/api/stations/health", requireOperator(bind(&Api::handleStationHealth)));
  router.Handle("/api/vote", requireStation(bind(&Api::handleVote)));
  router.Handle("/api/checkins", requireSession(bind(&Api::handleCheckIns)));
  router.HandlePrefix(std::string(kCheckInsPrefix), requireSession(bind(&Api::removeCheckIn)));
  router.Handle("/api/address", requireSession(bind(&Api::handleAddress)));
  router.Handle("/api/participation", requireSession(conditional(bind(&Api::handleParticipation))));
  router.Handle("/api/results", requireSession(conditional(bind(&Api::handleResults))));
  router.Handle("/api/audit", requireSession(conditional(bind(&Api::handleAudit))));
  router.Handle("/api/backup", requireAdmin(bind(&Api::handleBackup)));
  router.Handle("/api/opening", requireSession(bind(&Api::handleOpening)));
  router.Handle("/api/institution", bind(&Api::handleInstitution));
  router.Handle("/api/backups", requireOperator(bind(&Api::handleBackups)));
  router.HandlePrefix(std::string(kPhotoPath), requireStationOrSession(bind(&Api::handlePhoto)));
}

}  // namespace pelmora::api
