// Access control: the session's role, the device's address, the device
// channel a request proves, and the guards that the route table wraps
// around handlers.
#include "api/api.h"
#include "api/internal.h"
#include "http/json_writer.h"
#include "http/peer.h"

namespace pelmora::api {
namespace {

constexpr std::string_view kNoPermission = "no tienes permiso para esta acción";
constexpr std::string_view kAdminOnly = "solo el administrador puede hacer esto";
constexpr std::string_view kNotAStation =
    "este dispositivo no está habilitado como puesto de votación";
constexpr std::string_view kUnknownChannel =
    "Este equipo ya no tiene una sesión válida en Pelmora. Vuelve a iniciar sesión.";
constexpr std::string_view kPairingRequired =
    "Este puesto está emparejado con otro equipo: solo ese equipo puede votar aquí.";

// What a channel's code covers of the request's line: the path as decoded,
// and the query as sent.
std::string channelTarget(const Request& request) {
  // Path "/a" with query "x=1" gives "/a?x=1"; with no query there is no question mark. Verify
  // checks the code against this exact text, so a change here breaks the codes clients send.
  return request.query.empty() ? request.path : request.path + "?" + request.query;
}

}  // namespace

// A channel's session wins over the cookie. A channel opened for a station has an empty session
// token, so such a request still falls through to its cookie. The kind travels with the token
// because the lookup in auth_ needs both.
std::optional<Api::SessionRef> Api::sessionOf(const Request& request) const {
  const Proof proof = proofs_.Of(request);
  if (proof.channel && !proof.channel->session_token.empty()) {
    return SessionRef{proof.channel->session_token, auth::SessionKind::kChannel};
  }
  std::optional<std::string> token = http::CookieValue(request, kSessionCookie);
  if (!token) return std::nullopt;
  return SessionRef{*token, auth::SessionKind::kCookie};
}

// Empty both when the request carries no token and when auth_ finds no session for it, so callers
// treat the two alike.
std::optional<std::string> Api::role(const Request& request) const {
  std::optional<SessionRef> session = sessionOf(request);
  if (!session) return std::nullopt;
  return auth_->Session(session->token, session->via);
}

std::string Api::actor(const Request& request) const {
  std::optional<SessionRef> session = sessionOf(request);
  std::optional<std::string> user =
      session ? auth_->SessionUser(session->token, session->via) : std::nullopt;
  return user ? *user : store::kThisComputer;
}

// Decides whether a channel may still be used. One opened by a session lasts as long as that
// session; one opened by a station depends on the address and the pairing.
bool Api::ownerLives(const auth::ChannelOwner& owner, const Request& request) const {
  if (!owner.session_token.empty()) {
    return auth_->Session(owner.session_token, auth::SessionKind::kChannel).has_value();
  }
  const std::string address = http::RemoteHost(request.remote_addr);
  // All loopback forms count as one device, so a channel opened over IPv6 loopback still works
  // over IPv4. The pairing isn't consulted for this computer.
  if (http::IsLoopback(owner.station_address)) return http::IsLoopback(address);
  if (owner.station_address != address) return false;
  std::optional<std::string> pairing = pairingOf(address);
  // Compared on each request, so a channel ends once its station is unpaired or its pairing has
  // another verifier.
  return pairing && *pairing == owner.station_verifier;
}

Handler Api::proven(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    std::string_view header = request.Header(auth::kChannelHeader);
    // A request without the header goes on unproven; demanding proof is left to the inner guards.
    // This wrapper must therefore run outside the guards that read the proof.
    if (header.empty()) return next(request, response);
    auth::Channels::Check check =
        channels_->Verify(header, request.method, channelTarget(request), request.body);
    // Answered with its own error code, apart from an unknown channel, and the channel stays open.
    if (check.verdict == auth::Channels::Verdict::kReplayed) {
      return internal::refuse(response, 401, internal::kSentAgain, internal::kErrorReplayed);
    }
    if (check.verdict != auth::Channels::Verdict::kProven || !ownerLives(check.owner, request)) {
      // Only a proven request whose owner is gone closes the channel. A header that failed the
      // check doesn't show that its sender holds the channel, so it must not end it.
      if (check.verdict == auth::Channels::Verdict::kProven) channels_->Close(check.id);
      return internal::refuse(response, 401, kUnknownChannel, internal::kErrorUnknownChannel);
    }
    // Starts from the proof already noted for this request, so adding the channel keeps the rest
    // of it.
    Proof proof = proofs_.Of(request);
    proof.channel = std::move(check.owner);
    // Must be a named object: it lives until next returns, and sessionOf reads the proof from
    // proofs_ during that call. A temporary would be gone before the handler ran.
    Proofs::Scope scope(proofs_, request, std::move(proof));
    next(request, response);
  };
}

// The sealed flag is fixed when the route is wrapped and handed to boothProven on every request.
Handler Api::requirePairedBooth(Handler next, bool sealed) const {
  return [this, next = std::move(next), sealed](const Request& request, Response& response) {
    if (!boothProven(request, sealed)) {
      return internal::refuse(response, 403, kPairingRequired, internal::kErrorPairingRequired);
    }
    next(request, response);
  };
}

bool Api::mayEnableStations(const Request& request) const {
  std::optional<std::string> found = role(request);
  return found && (*found == auth::kRoleAdmin || *found == auth::kRoleOperator);
}

bool Api::stationAllowed(const Request& request) const {
  // A juror only watches, so a juror's session makes no device a station.
  if (mayEnableStations(request)) return true;
  std::string host = http::RemoteHost(request.remote_addr);
  // Tested before the store, so this computer counts as a station even when it isn't listed there.
  if (http::IsLoopback(host)) return true;
  return store_->IsStation(host);
}

Handler Api::requireSession(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    if (!role(request)) return writeError(response, 401, internal::kSignIn);
    next(request, response);
  };
}

// 401 means nobody is signed in; 403 means the session is good but its role isn't enough, as for a
// juror. The role is read once, so both tests judge the same answer.
Handler Api::requireOperator(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    std::optional<std::string> found = role(request);
    if (!found) return writeError(response, 401, internal::kSignIn);
    if (*found != auth::kRoleAdmin && *found != auth::kRoleOperator) {
      return writeError(response, 403, kNoPermission);
    }
    next(request, response);
  };
}

Handler Api::requireAdmin(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    std::optional<std::string> found = role(request);
    if (!found) return writeError(response, 401, internal::kSignIn);
    // An operator, who passes requireOperator, is refused here.
    if (*found != auth::kRoleAdmin) return writeError(response, 403, kAdminOnly);
    next(request, response);
  };
}

Handler Api::requireStation(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    if (!stationAllowed(request)) return writeError(response, 403, kNotAStation);
    // Noted after the check, so refused devices leave no trace, and before the handler, so the
    // device counts as seen whatever the handler answers.
    noteSeen(request);
    next(request, response);
  };
}

Handler Api::requireStationOrSession(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    // The station test comes first so that a station is noted as seen even when someone is signed
    // in on it. A juror's session on any other device passes through the second branch and isn't
    // noted.
    if (stationAllowed(request)) {
      noteSeen(request);
    } else if (!role(request)) {
      return writeError(response, 403, kNotAStation);
    }
    next(request, response);
  };
}

}  // namespace pelmora::api
