#include "http/admission.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/system/error_code.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "http/json_writer.h"
#include "http/peer.h"

namespace pelmora::http {
namespace {

constexpr std::string_view kForeignHost = "esta dirección no corresponde a este computador";
constexpr std::string_view kForeignOrigin = "no se aceptan solicitudes de otro sitio";
constexpr std::string_view kNotJson = "la solicitud debe enviarse como application/json";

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
  return EqualIgnoringAsciiCase(TrimBlanks(content_type.substr(0, content_type.find(';'))),
                                "application/json");
}

HeadVerdict Refuse(int status, std::string_view message) {
  HeadVerdict verdict;
  verdict.refusal.emplace();
  writeError(*verdict.refusal, status, message);
  return verdict;
}

uint64_t BodyLimit(const Request& head, const AdmissionRules& rules) {
  for (const LargeBody& large : rules.large_bodies) {
    if (head.method != large.method || head.path != large.path) continue;
    return rules.may_send_large && rules.may_send_large(head) ? large.limit : rules.body_limit;
  }
  return rules.body_limit;
}

}  // namespace

HeadCheck NewHeadCheck(AdmissionRules rules) {
  boost::system::error_code ec;
  std::string computer_name = AsciiLower(boost::asio::ip::host_name(ec));
  if (ec) computer_name.clear();
  return [rules = std::move(rules), computer_name](const Request& head) {
    const std::string_view host = head.Header("Host");
    if (!NamesThisComputer(host, computer_name)) return Refuse(421, kForeignHost);
    const std::string_view origin = head.Header("Origin");
    if (!origin.empty() && !SameOrigin(origin, host)) return Refuse(403, kForeignOrigin);
    // Any method may carry a body; the ones that read do not.
    const bool sends_data =
        head.method != "GET" && head.method != "HEAD" && head.method != "OPTIONS";
    if (sends_data && head.path.starts_with(rules.json_prefix) &&
        !DeclaresJson(head.Header("Content-Type"))) {
      return Refuse(415, kNotJson);
    }
    HeadVerdict verdict;
    verdict.body_limit = BodyLimit(head, rules);
    return verdict;
  };
}

}  // namespace pelmora::http
