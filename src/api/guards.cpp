// Access control: the session's role, the device's address, and the
// guards that the route table wraps around handlers.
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

}  // namespace

std::optional<std::string> Api::role(const Request& request) const {
  std::optional<std::string> token = http::CookieValue(request, kSessionCookie);
  if (!token) return std::nullopt;
  return auth_->Session(*token);
}

std::string Api::actor(const Request& request) const {
  std::optional<std::string> token = http::CookieValue(request, kSessionCookie);
  std::optional<std::string> user = token ? auth_->SessionUser(*token) : std::nullopt;
  return user ? *user : store::kThisComputer;
}

bool Api::stationAllowed(const Request& request) const {
  // Those who may enable stations may as well vote from where they sit; a
  // juror only watches, so a juror's session makes no device a station.
  std::optional<std::string> found = role(request);
  if (found && (*found == auth::kRoleAdmin || *found == auth::kRoleOperator)) return true;
  std::string host = http::RemoteHost(request.remote_addr);
  if (http::IsLoopback(host)) return true;
  return store_->IsStation(host);
}

Handler Api::requireSession(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    if (!role(request)) return writeError(response, 401, internal::kSignIn);
    next(request, response);
  };
}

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
    if (*found != auth::kRoleAdmin) return writeError(response, 403, kAdminOnly);
    next(request, response);
  };
}

Handler Api::requireStation(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    if (!stationAllowed(request)) return writeError(response, 403, kNotAStation);
    noteSeen(request);
    next(request, response);
  };
}

Handler Api::requireStationOrSession(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    if (stationAllowed(request)) {
      noteSeen(request);
    } else if (!role(request)) {
      return writeError(response, 403, kNotAStation);
    }
    next(request, response);
  };
}

}  // namespace pelmora::api
