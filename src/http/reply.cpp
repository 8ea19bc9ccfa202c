/*
 * Prepares reply bodies with their entity tag and gzip form, and settles at the end of a request
 * which bytes go out. The Encode functions build a shared EncodedReply, writeEncoded parks it in
 * the Response, and FinishReply weighs it against the request's headers and leaves a 304, the gzip
 * bytes or the plain ones. A Response without a parked reply goes through FinishReply too, which
 * may compress its body in place. Since a finished EncodedReply is const and shared, one can back
 * many responses at once.
 */
#include "http/reply.h"

#include <cstdlib>

#include "base/ascii.h"
#include "http/gzip.h"
#include "platform/platform.h"

namespace pelmora::http {
namespace {

constexpr std::string_view kJSONType = "application/json; charset=utf-8";
// The gzip bytes are another representation, so they carry another tag.
constexpr std::string_view kGzipTagSuffix = "-gz\"";

// Calls `each` with every comma-separated member of a header, trimmed.
template <typename Each>
void ForEachMember(std::string_view header, Each each) {
  while (!header.empty()) {
    size_t comma = header.find(',');
    std::string_view member = TrimBlanks(header.substr(0, comma));
    if (!member.empty()) each(member);
    // Without a comma the header is not shortened, so the loop has to be left here.
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
}

// The q value of a coding such as "gzip;q=0.5"; 1 when none is given.
double QualityOf(std::string_view parameters) {
  size_t q = AsciiLower(parameters).find("q=");
  if (q == std::string::npos) return 1;
  // strtod needs a terminated string, and stops at the first byte that is no part of a number.
  // Text that is no number gives 0, which counts as a refusal.
  return std::strtod(std::string(parameters.substr(q + 2)).c_str(), nullptr);
}

// Puts the suffix inside the quotes by dropping the closing one, which the suffix brings back:
// "ab12" in quotes becomes "ab12-gz" in quotes. The tag must not be empty.
std::string GzipTag(std::string_view etag) {
  std::string tag(etag.substr(0, etag.size() - 1));
  return tag.append(kGzipTagSuffix);
}

bool IsLongJSON(const Response& response) {
  return response.body.size() >= kCompressFrom &&
         response.Header("Content-Type").starts_with("application/json");
}

}  // namespace

std::string EntityTag(std::string_view bytes) {
  std::array<uint8_t, 32> digest = platform::Sha256(bytes);
  // Appended rather than `"\"" + Hex(...)`, which GCC 12 misreads as an
  // overlapping copy (-Wrestrict) once Hex is inlined.
  std::string tag = "\"";
  tag += platform::Hex(digest.data(), 16);
  tag += '"';
  return tag;
}

std::shared_ptr<const EncodedReply> EncodeJSONReply(int status, std::string body) {
  auto reply = std::make_shared<EncodedReply>();
  reply->status = status;
  reply->content_type = kJSONType;
  // The tag and the gzip form are both taken from the body, so they must come before the move
  // below. When Gzip yields nothing, the empty string means that the reply is served plain.
  reply->etag = EntityTag(body);
  if (body.size() >= kCompressFrom) reply->gzip = Gzip(body).value_or("");
  reply->body = std::move(body);
  return reply;
}

std::shared_ptr<const EncodedReply> EncodeJSON(int status, const ordered_json& value) {
  Response response;
  // Going through writeJSON makes the stored bytes, line feed included, equal to those of a reply
  // written directly.
  writeJSON(response, status, value);
  return EncodeJSONReply(status, std::move(response.body));
}

std::shared_ptr<const EncodedReply> EncodeError(int status, std::string_view message) {
  Response response;
  writeError(response, status, message);
  return EncodeJSONReply(status, std::move(response.body));
}

std::shared_ptr<const EncodedReply> EncodeResponse(const Response& response) {
  auto reply = std::make_shared<EncodedReply>();
  reply->status = response.status;
  // Of the headers, these two are carried over; others set on the response are not part of the
  // stored reply.
  reply->content_type = response.Header("Content-Type");
  reply->cache_control = response.Header("Cache-Control");
  reply->etag = EntityTag(response.body);
  if (IsLongJSON(response)) reply->gzip = Gzip(response.body).value_or("");
  reply->body = response.body;
  return reply;
}

void writeEncoded(Response& response, std::shared_ptr<const EncodedReply> reply) {
  // FinishReply does not copy the status from the reply, so it is set here. Dropping both other
  // body forms leaves the encoded reply as the one source of bytes.
  response.status = reply->status;
  response.body.clear();
  response.shared_body.reset();
  response.encoded = std::move(reply);
}

bool AcceptsGzip(std::string_view accept_encoding) {
  // -1 marks a coding the header does not mention, as distinct from 0, which refuses it.
  double gzip = -1, any = -1;
  ForEachMember(accept_encoding, [&](std::string_view member) {
    size_t semicolon = member.find(';');
    std::string coding = AsciiLower(TrimBlanks(member.substr(0, semicolon)));
    double q = semicolon == std::string_view::npos ? 1 : QualityOf(member.substr(semicolon + 1));
    if (coding == "gzip" || coding == "x-gzip") gzip = q;
    if (coding == "*") any = q;
  });
  // An explicit gzip entry outweighs the wildcard: "gzip;q=0, *" is refused, "*;q=0.5" is
  // accepted, and an empty header is refused.
  return gzip > 0 || (gzip < 0 && any > 0);
}

bool NoneMatchHolds(std::string_view if_none_match, std::string_view etag) {
  bool holds = false;
  ForEachMember(if_none_match, [&](std::string_view member) {
    // If-None-Match compares weakly: a W/ prefix does not matter.
    if (member.starts_with("W/")) member.remove_prefix(2);
    if (member == "*" || member == etag) holds = true;
  });
  return holds;
}

void FinishReply(const Request& request, Response& response) {
  if (!response.encoded) {
    if (!IsLongJSON(response) || !AcceptsGzip(request.Header("Accept-Encoding"))) return;
    std::optional<std::string> gzip = Gzip(response.body);
    response.SetHeader("Vary", "Accept-Encoding");
    if (!gzip) return;
    response.SetHeader("Content-Encoding", "gzip");
    response.body = std::move(*gzip);
    return;
  }
  std::shared_ptr<const EncodedReply> reply = std::move(response.encoded);
  response.encoded.reset();
  const bool gzip = !reply->gzip.empty() && AcceptsGzip(request.Header("Accept-Encoding"));
  if (!reply->content_type.empty()) response.SetHeader("Content-Type", reply->content_type);
  if (!reply->cache_control.empty()) response.SetHeader("Cache-Control", reply->cache_control);
  // Vary depends on whether a gzip form exists, not on the form chosen, because a cache holding
  // the plain bytes must also know that another client may get others.
  if (!reply->gzip.empty()) response.SetHeader("Vary", "Accept-Encoding");
  if (!reply->etag.empty()) {
    response.SetHeader("ETag", gzip ? GzipTag(reply->etag) : reply->etag);
    std::string_view held = request.Header("If-None-Match");
    const bool reading = request.method == "GET" || request.method == "HEAD";
    // Either tag will do, since both forms stand for the same content. Replies to other methods or
    // with another status are sent in full even when the tag matches.
    if (reading && reply->status == 200 && !held.empty() &&
        (NoneMatchHolds(held, reply->etag) || NoneMatchHolds(held, GzipTag(reply->etag)))) {
      // Only what a cache needs to keep its copy: no type for an empty body.
      response.status = 304;
      response.body.clear();
      std::erase_if(response.headers,
                    [](const auto& header) { return header.first == "Content-Type"; });
      return;
    }
  }
  // Set after the 304 has returned, so that a reply without a body names no encoding.
  if (gzip) response.SetHeader("Content-Encoding", "gzip");
  const std::string& chosen = gzip ? reply->gzip : reply->body;
  response.body.clear();
  // The pointer shares ownership of the whole reply but points at one string inside it: the body
  // is not copied, and the reply lives as long as a response still uses it.
  response.shared_body = std::shared_ptr<const std::string>(reply, &chosen);
}

}  // namespace pelmora::http
