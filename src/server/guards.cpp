// Access control: the session's role, the device's address, and the four
// guards that the route table wraps around handlers.
#ifdef _WIN32
#include <ws2tcpip.h>  // inet_pton
#else
#include <arpa/inet.h>
#endif

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "server/api.h"
#include "server/api_internal.h"
#include "server/json_writer.h"

namespace pelmora::server {
namespace {

constexpr std::string_view kNoPermission = "no tienes permiso para esta acción";
constexpr std::string_view kAdminOnly = "solo el administrador puede hacer esto";
constexpr std::string_view kNotAStation =
    "este dispositivo no está habilitado como puesto de votación";

// Splits "host:port" or "[host]:port" the way Go's net.SplitHostPort does:
// the port follows the last colon, and brackets must enclose the host alone.
std::optional<std::string_view> splitHost(std::string_view hostport) {
  size_t last_colon = hostport.rfind(':');
  // A text without a colon returns here, so front() below never sees an empty text.
  if (last_colon == std::string_view::npos) return std::nullopt;
  std::string_view host;
  size_t brackets_allowed_from = 0;  // no '[' may follow this index
  size_t closing_allowed_from = 0;   // no ']' may follow this index
  if (hostport.front() == '[') {
    // For "[::1]:8080" the closing bracket is at 4 and the last colon at 5, so the host is "::1";
    // anything between bracket and colon is refused.
    size_t end = hostport.find(']');
    if (end == std::string_view::npos || end + 1 != last_colon) return std::nullopt;
    host = hostport.substr(1, end - 1);
    brackets_allowed_from = 1;
    closing_allowed_from = end + 1;
  } else {
    host = hostport.substr(0, last_colon);
    // An unbracketed host with a colon is ambiguous: a bare "::1" would split into ":" and "1", so
    // it is refused here and deviceAddress keeps the whole text.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  // The searches skip the enclosing pair, if there is one, so a stray bracket, as in "a]b:80",
  // refuses the text.
  if (hostport.find('[', brackets_allowed_from) != std::string_view::npos) return std::nullopt;
  if (hostport.find(']', closing_allowed_from) != std::string_view::npos) return std::nullopt;
  return host;
}

// Cookie-value bytes as browsers send them; anything else spoils the cookie.
bool validCookieValue(std::string_view value) {
  for (unsigned char c : value) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == ';' || c == '\\') return false;
  }
  return true;
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of cookie `name` in one Cookie header, when it is there and well formed.
std::optional<std::string> cookieInHeader(std::string_view header, std::string_view name) {
  // Each turn cuts one "name=value" part off the front. A part with the right name but a spoiled
  // value does not end the search: a later one of that name may still match.
  while (!header.empty()) {
    size_t semicolon = header.find(';');
    std::string_view part = trimSpaces(header.substr(0, semicolon));
    header =
        semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
    size_t equals = part.find('=');
    if (equals == std::string_view::npos || part.substr(0, equals) != name) continue;
    std::string_view value = part.substr(equals + 1);
    // One pair of enclosing quotes is dropped; the size check keeps a lone quote from counting as
    // both ends, and validCookieValue then refuses it.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (validCookieValue(value)) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

bool isLoopback(std::string_view address) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string text(address);
  std::array<uint8_t, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return bytes[0] == 127;
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return false;
  static constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0,    0,
                                                            0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0) {
    return bytes[12] == 127;
  }
  static constexpr std::array<uint8_t, 16> kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 1};
  return bytes == kLoopback6;
}

// The port is dropped because it differs between connections of one device, while stations, the
// waiting list and sightings are looked up by address alone.
std::string deviceAddress(std::string_view remote_addr) {
  return std::string(splitHost(remote_addr).value_or(remote_addr));
}

std::optional<std::string> cookieValue(const Request& request, std::string_view name) {
  for (const auto& [header, value] : request.headers) {
    if (!election::EqualIgnoringCase(header, "Cookie")) continue;
    if (auto found = cookieInHeader(value, name)) return found;
  }
  return std::nullopt;
}

// Asks the account manager on every call and keeps nothing; no cookie and a token without a
// session look the same to callers.
std::optional<std::string> Server::role(const Request& request) const {
  std::optional<std::string> token = cookieValue(request, "sesion");
  if (!token) return std::nullopt;
  return auth_->Session(*token);
}

std::string Server::actor(const Request& request) const {
  std::optional<std::string> token = cookieValue(request, "sesion");
  std::optional<std::string> user = token ? auth_->SessionUser(*token) : std::nullopt;
  return user ? *user : store::kThisComputer;
}

// The tests run in order, and the store is asked only when neither the session nor loopback has
// settled it.
bool Server::stationAllowed(const Request& request) const {
  // Those who may enable stations may as well vote from where they sit; a
  // juror only watches, so a juror's session makes no device a station.
  std::optional<std::string> found = role(request);
  if (found && (*found == auth::kRoleAdmin || *found == auth::kRoleOperator)) return true;
  std::string host = deviceAddress(request.remote_addr);
  if (isLoopback(host)) return true;
  return store_->IsStation(host);
}

// The returned handler captures this as a bare pointer, as those of the other guards do, so it
// must not be called after the Server is gone. Any role will do here.
Handler Server::requireSession(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    if (!role(request)) return writeError(response, 401, internal::kSignIn);
    next(request, response);
  };
}

Handler Server::requireOperator(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    std::optional<std::string> found = role(request);
    if (!found) return writeError(response, 401, internal::kSignIn);
    // 401 tells the client to sign in; 403 means that it has, but with a role that does not
    // suffice.
    if (*found != auth::kRoleAdmin && *found != auth::kRoleOperator) {
      return writeError(response, 403, kNoPermission);
    }
    next(request, response);
  };
}

Handler Server::requireAdmin(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    std::optional<std::string> found = role(request);
    if (!found) return writeError(response, 401, internal::kSignIn);
    if (*found != auth::kRoleAdmin) return writeError(response, 403, kAdminOnly);
    next(request, response);
  };
}

Handler Server::requireStation(Handler next) const {
  return [this, next = std::move(next)](const Request& request, Response& response) {
    if (!stationAllowed(request)) return writeError(response, 403, kNotAStation);
    // Runs only after the check, so a refused request leaves no sighting through this guard.
    noteSeen(request);
    next(request, response);
  };
}

}  // namespace pelmora::server
