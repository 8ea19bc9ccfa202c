// The transport's module, src/http: everything that knows HTTP and nothing
// of the election (no store, no accounts, no election model). This header
// holds its small request and reply types; only transport.cpp knows Beast,
// so routing, the head check and the API's handlers work on these and are
// tested without sockets. server.h is the listener, admission.h the head
// check, peer.h the other side's addresses, router.h, reply.h and web.h the
// routing, the replies' last step and the embedded files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora::http {

struct EncodedReply;

struct Request {
  std::string method;                                        // exactly as sent: "GET", "POST", ...
  std::string path;                                          // the decoded path, without the query
  std::string query;                                         // the raw text after "?", if any
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
  // The connection's remote address as "host:port" ("[host]:port" for IPv6).
  // An IPv4 client is always written dotted, also when the socket reports it
  // IPv4-mapped, because stations are matched by this text.
  std::string remote_addr;

  // The first header of that name (letter case ignored), or "".
  std::string_view Header(std::string_view name) const;
};

// A request target's path as Request::path holds it: every %XX decoded;
// nothing when an escape is not two hexadecimal digits.
std::optional<std::string> PercentDecode(std::string_view text);

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A reply encoded ahead of time (http/reply.h): when set, FinishReply
  // chooses which of its bytes become the body.
  std::shared_ptr<const EncodedReply> encoded;
  // The bytes FinishReply chose from an encoded reply: shared with the kept
  // reply, not copied, since a ballot or an election with every photo runs to
  // megabytes. When set they are the body and `body` is empty.
  std::shared_ptr<const std::string> shared_body;

  // The bytes to send: `shared_body` when set, else `body`.
  std::string_view Body() const { return shared_body ? *shared_body : std::string_view(body); }
  // The first header of that name (letter case ignored), or "".
  std::string_view Header(std::string_view name) const;
  // Replaces any header of that name.
  void SetHeader(std::string_view name, std::string value);
  // Adds a header line, keeping others of the same name (Set-Cookie).
  void AddHeader(std::string name, std::string value);
};

using Handler = std::function<void(const Request&, Response&)>;

// What the transport learns from a request's head (everything but its body,
// which is still unread): how many body bytes it may carry, or the reply
// that refuses it at once, so that its body is never read.
struct HeadVerdict {
  uint64_t body_limit = 0;
  std::optional<Response> refusal;
};
using HeadCheck = std::function<HeadVerdict(const Request& head)>;

}  // namespace pelmora::http
