/*
 * Builds the API object and ties each path to its handler through layers of wrappers. On a request
 * the outermost wrapper runs first: proven, then any session, station, operator or admin guard,
 * then conditional where used, and last the member function that bind calls.
 */
#include "api/api.h"

namespace pelmora::api {

// The channels come from the caller when given, else this object makes its own. The later
// initializers read the member options_, as the parameter has been moved from, so options_ must be
// declared before them. The key pair is new for each Api object.
Api::Api(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
         ApiOptions options)
    : store_(std::move(store)),
      auth_(std::move(auth)),
      options_(std::move(options)),
      key_(auth::hpke::GenerateKeyPair()),
      channels_(options_.channels ? options_.channels : std::make_shared<auth::Channels>()),
      sightings_(options_.sightingsCapacity),
      guesses_(options_.guesses) {}

// Runs the handler first and encodes its finished reply, but only a 200 that the handler has not
// encoded itself. Errors keep their plain form, yet they too get no-cache, which lets a browser
// store a reply but makes it ask again before using it.
Handler Api::conditional(Handler next) {
  return [next = std::move(next)](const Request& request, Response& response) {
    next(request, response);
    if (!response.encoded && response.status == 200) {
      writeEncoded(response, EncodeResponse(response));
    }
    response.SetHeader("Cache-Control", "no-cache");
  };
}

// The handler holds a bare `this`, so the Api must outlive the router's use of it.
Handler Api::bind(void (Api::*handler)(const Request&, Response&)) {
  return [this, handler](const Request& request, Response& response) {
    (this->*handler)(request, response);
  };
}

void Api::RegisterRoutes(Router& router) {
  // Kept as a plain pointer; the router must live as long as it is used through this object.
  router_ = &router;
  // Puts proven around every exact path, outside the guards, so that they can ask for the proof
  // already held.
  auto handle = [&](std::string path, Handler handler) {
    router.Handle(std::move(path), proven(std::move(handler)));
  };
  // Routes bound without a guard reach their handler whoever asks; any check on the caller is the
  // handler's to make.
  handle("/api/account", bind(&Api::handleAccount));
  handle("/api/login", bind(&Api::handleLogin));
  handle("/api/logout", bind(&Api::handleLogout));
  handle("/api/recover", bind(&Api::handleRecover));
  handle("/api/session", bind(&Api::handleSession));
  handle("/api/key", bind(&Api::handleKey));
  handle("/api/sealed", bind(&Api::handleSealed));
  handle("/api/users", requireAdmin(bind(&Api::handleUsers)));
  handle("/api/elections", bind(&Api::handleElections));
  handle("/api/elections/select", requireAdmin(bind(&Api::handleSelectElection)));
  handle("/api/elections/rolls", requireSession(bind(&Api::handleElectionRolls)));
  handle("/api/election", conditional(bind(&Api::handleElection)));
  handle("/api/courses", requireAdmin(bind(&Api::handleCourses)));
  // With the guard outside conditional, a refusal the guard writes itself is neither encoded nor
  // marked by conditional.
  handle("/api/roll", requireStationOrSession(conditional(bind(&Api::handleRoll))));
  handle("/api/roll/marks", requireStation(conditional(bind(&Api::handleRollMarks))));
  handle("/api/open", requireOperator(bind(&Api::handleOpen)));
  handle("/api/rehearsal", requireOperator(bind(&Api::handleRehearsal)));
  handle("/api/station", bind(&Api::handleStation));
  handle("/api/station/pair", bind(&Api::handlePair));
  handle("/api/station/checkin",
         requireStation(requirePairedBooth(bind(&Api::giveBackCheckIn), /*sealed=*/false)));
  handle("/api/stations", requireOperator(conditional(bind(&Api::handleStations))));
  handle("/api/stations/pairing", requireOperator(bind(&Api::handleStationPairing)));
  handle("/api/ballot", requireStation(conditional(bind(&Api::handleBallot))));
  handle("/api/stations/health", requireOperator(bind(&Api::handleStationHealth)));
  handle("/api/vote", requireStation(requirePairedBooth(bind(&Api::handleVote), /*sealed=*/true)));
  handle("/api/checkins", requireSession(bind(&Api::handleCheckIns)));
  // Prefix routes bypass the `handle` helper, so proven must be written out here.
  router.HandlePrefix(std::string(kCheckInsPrefix),
                      proven(requireSession(bind(&Api::removeCheckIn))));
  handle("/api/paper/voters", requireSession(bind(&Api::handlePaperVoters)));
  handle("/api/paper/count", requireSession(bind(&Api::handlePaperCount)));
  handle("/api/address", requireSession(bind(&Api::handleAddress)));
  handle("/api/participation", requireSession(conditional(bind(&Api::handleParticipation))));
  handle("/api/results", requireSession(conditional(bind(&Api::handleResults))));
  handle("/api/audit", requireSession(conditional(bind(&Api::handleAudit))));
  handle("/api/backup", requireAdmin(bind(&Api::handleBackup)));
  handle("/api/opening", requireSession(bind(&Api::handleOpening)));
  handle("/api/institution", bind(&Api::handleInstitution));
  handle("/api/backups", requireOperator(bind(&Api::handleBackups)));
  // Not wrapped in conditional, whose no-cache would contradict the year-long lifetime set in the
  // photo replies.
  router.HandlePrefix(std::string(kPhotoPath),
                      proven(requireStationOrSession(bind(&Api::handlePhoto))));
}

}  // namespace pelmora::api
