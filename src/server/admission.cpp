// What a request must show in its head before its body is read. Three checks
// keep other web sites out: a page elsewhere that the teacher's browser has
// open may send a "simple" POST to this computer, and a rebinding domain may
// point its own name at this computer, but neither can send a JSON content
// type without a preflight (which is never approved) nor a Host header that
// names this computer. Then the route and the session choose how large the
// body may be.
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/system/error_code.hpp>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth.h"
#include "server/api.h"
#include "server/json_writer.h"
#include "server/server.h"

namespace pelmora::server {
namespace {

constexpr uint64_t kBodyLimit = uint64_t{64} << 10;
// Candidate photos travel inside the election's configuration.
constexpr uint64_t kElectionBodyLimit = uint64_t{64} << 20;
constexpr uint64_t kRollBodyLimit = uint64_t{8} << 20;

constexpr std::string_view kForeignHost = "esta dirección no corresponde a este computador";
constexpr std::string_view kForeignOrigin = "no se aceptan solicitudes de otro sitio";
constexpr std::string_view kNotJson = "la solicitud debe enviarse como application/json";

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

struct Authority {
  std::string host;  // lower case; an IPv6 address without its brackets
  bool ipv6 = false;
  std::string port;  // "" when none was given
};

// "host", "host:port", "[v6]" or "[v6]:port"; nothing for anything else.
std::optional<Authority> ParseAuthority(std::string_view text) {
  Authority authority;
  std::string_view rest;
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == text.npos) return std::nullopt;
    authority.host = Lower(text.substr(1, close - 1));
    authority.ipv6 = true;
    rest = text.substr(close + 1);
  } else {
    size_t colon = text.find(':');
    authority.host = Lower(text.substr(0, colon));
    rest = colon == text.npos ? std::string_view() : text.substr(colon);
  }
  if (!rest.empty()) {
    if (!rest.starts_with(':') || !IsPort(rest.substr(1))) return std::nullopt;
    authority.port = std::string(rest.substr(1));
  }
  if (authority.host.empty()) return std::nullopt;
  return authority;
}

bool IsIpLiteral(const Authority& authority) {
  boost::system::error_code ec;
  if (authority.ipv6) {
    boost::asio::ip::make_address_v6(authority.host, ec);
  } else {
    boost::asio::ip::make_address_v4(authority.host, ec);
  }
  return !ec;
}

// The Host names this computer: "localhost", an IP literal, the computer's
// name or that name with ".local". A request without a Host header (an
// HTTP/1.0 tool) passes: a browser always sends one.
bool NamesThisComputer(std::string_view host_header, const std::string& computer_name) {
  if (host_header.empty()) return true;
  std::optional<Authority> authority = ParseAuthority(host_header);
  if (!authority) return false;
  if (IsIpLiteral(*authority)) return true;
  if (authority->ipv6) return false;
  const std::string& host = authority->host;
  return host == "localhost" ||
         (!computer_name.empty() && (host == computer_name || host == computer_name + ".local"));
}

// The port an authority means, its scheme's default when it gives none.
std::string PortOf(const Authority& authority, std::string_view default_port) {
  return authority.port.empty() ? std::string(default_port) : authority.port;
}

// An Origin header names the host that the request addresses. "null" (a
// sandboxed or local page) names none.
bool SameOrigin(std::string_view origin, std::string_view host_header) {
  std::string_view default_port;
  if (origin.starts_with("http://")) {
    default_port = "80";
    origin.remove_prefix(7);
  } else if (origin.starts_with("https://")) {
    default_port = "443";
    origin.remove_prefix(8);
  } else {
    return false;
  }
  std::optional<Authority> from = ParseAuthority(origin);
  std::optional<Authority> to = ParseAuthority(host_header);
  return from && to && from->host == to->host && from->ipv6 == to->ipv6 &&
         PortOf(*from, default_port) == PortOf(*to, "80");
}

bool DeclaresJson(std::string_view content_type) {
  return Lower(TrimSpaces(content_type.substr(0, content_type.find(';')))) == "application/json";
}

HeadVerdict Refuse(int status, std::string_view message) {
  HeadVerdict verdict;
  verdict.refusal.emplace();
  writeError(*verdict.refusal, status, message);
  return verdict;
}

// The large bodies are the administrator's: the election with its photos,
// and the roll.
uint64_t BodyLimit(const Request& head, const std::function<bool()>& is_admin) {
  if (head.method != "POST") return kBodyLimit;
  uint64_t large = head.path == "/api/election" ? kElectionBodyLimit
                   : head.path == "/api/roll"   ? kRollBodyLimit
                                                : kBodyLimit;
  return large != kBodyLimit && is_admin() ? large : kBodyLimit;
}

}  // namespace

HeadCheck NewHeadCheck(std::shared_ptr<auth::Manager> auth) {
  boost::system::error_code ec;
  std::string computer_name = Lower(boost::asio::ip::host_name(ec));
  if (ec) computer_name.clear();
  return [auth = std::move(auth), computer_name](const Request& head) {
    const std::string_view host = head.Header("Host");
    if (!NamesThisComputer(host, computer_name)) return Refuse(421, kForeignHost);
    const std::string_view origin = head.Header("Origin");
    if (!origin.empty() && !SameOrigin(origin, host)) return Refuse(403, kForeignOrigin);
    const bool sends_data = head.method == "POST" || head.method == "DELETE";
    if (sends_data && head.path.starts_with("/api/") &&
        !DeclaresJson(head.Header("Content-Type"))) {
      return Refuse(415, kNotJson);
    }
    HeadVerdict verdict;
    verdict.body_limit = BodyLimit(head, [&] {
      std::optional<std::string> token = cookieValue(head, "sesion");
      return token && auth->Session(*token) == std::string(auth::kRoleAdmin);
    });
    return verdict;
  };
}

}  // namespace pelmora::server
