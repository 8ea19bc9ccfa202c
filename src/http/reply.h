// Replies encoded once and served many times, and the last step of every
// reply: a 304 for a client that holds the current bytes, gzip for a client
// that accepts it. The transport writes whatever headers and body this
// leaves in the Response; none of this is its business.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "http/http.h"
#include "http/json_writer.h"

namespace pelmora::http {

// JSON replies at least this long are worth compressing; shorter ones cost
// more in gzip's own header and the CPU than they save.
inline constexpr size_t kCompressFrom = 1024;

// A reply's bytes as it will be served: identity and gzip forms, and the
// entity tag of the identity bytes. Immutable once made, shared freely.
struct EncodedReply {
  int status = 200;
  std::string content_type;
  std::string cache_control;  // empty: no Cache-Control header
  std::string etag;           // quoted; empty: no ETag
  std::string body;
  std::string gzip;  // empty when the reply is not sent compressed
};

// A strong entity tag for `bytes`: 128 bits of their SHA-256, quoted.
std::string EntityTag(std::string_view bytes);

// A JSON reply (the text with its line feed, as writeJSON makes it) with its
// entity tag, compressed when long enough.
std::shared_ptr<const EncodedReply> EncodeJSONReply(int status, std::string body);

// EncodeJSONReply of `value` written as writeJSON writes it.
std::shared_ptr<const EncodedReply> EncodeJSON(int status, const ordered_json& value);
// EncodeJSONReply of {"error": message}, as writeError writes it.
std::shared_ptr<const EncodedReply> EncodeError(int status, std::string_view message);

// The reply already in `response` (status, Content-Type, body), encoded so
// that it can be kept: tagged, and compressed when long enough.
std::shared_ptr<const EncodedReply> EncodeResponse(const Response& response);

// Hands `reply` to `response`; FinishReply picks which of its bytes to send.
void writeEncoded(Response& response, std::shared_ptr<const EncodedReply> reply);

// Whether an Accept-Encoding header accepts gzip (a q of 0 refuses it).
bool AcceptsGzip(std::string_view accept_encoding);

// Whether an If-None-Match header names `etag` (or is "*").
bool NoneMatchHolds(std::string_view if_none_match, std::string_view etag);

// The last step of every reply: sends an encoded reply's bytes (gzip when
// the client accepts it), answers a client that holds them with 304 and no
// body, and compresses a long JSON reply made on the spot. A client that
// sends neither Accept-Encoding nor If-None-Match gets the bytes unchanged.
void FinishReply(const Request& request, Response& response);

}  // namespace pelmora::http
