// Sealed requests: the program's key, and the one place where a sealed
// request is opened, its inner request handed to the route table like any
// other, and the reply sealed back (auth/sealing.h). Whoever records the
// network sees only that a device asked something of the program: not what,
// not the answer. The program's key lives in memory only.
#include <sodium.h>

#include <array>

#include "api/api.h"
#include "api/internal.h"
#include "auth/sealing.h"
#include "base/ascii.h"
#include "election/election.h"
#include "platform/platform.h"

namespace pelmora::api {
namespace {

using internal::kMethodNotAllowed;

constexpr std::string_view kSealedPath = "/api/sealed";

constexpr std::string_view kKeyChanged =
    "Pelmora se reinició y cambió su clave. Vuelve a intentarlo.";
constexpr std::string_view kNotSealed = "El mensaje sellado no es válido.";
constexpr std::string_view kNoKey =
    "Pelmora no pudo crear su clave de cifrado. Cierra el programa y vuelve a abrirlo.";

// The inner reply's headers that travel inside the sealed one; the rest
// (its type, its cache rules) belong to the outer reply.
constexpr std::array<std::string_view, 3> kCarriedReplyHeaders = {
    auth::kChannelHeader, internal::kErrorHeader, "Retry-After"};

// The outer request's headers that the inner one does not inherit: its
// body's, its encodings, and anything that could stand in for a proof the
// sealed request did not carry itself (a cookie is never its help).
bool notInherited(std::string_view name) {
  for (std::string_view dropped : {"Content-Length", "Content-Type", "Transfer-Encoding",
                                   "Accept-Encoding", "If-None-Match", "Cookie"}) {
    if (EqualIgnoringAsciiCase(name, dropped)) return true;
  }
  return EqualIgnoringAsciiCase(name, auth::kChannelHeader);
}

// The first 9 bytes of the key's SHA-256: the name under which a booth asks
// for it, so that a key made by an earlier run is told from a broken seal.
std::string keyIdOf(const platform::X25519Key& public_key) {
  std::array<uint8_t, 32> digest = platform::Sha256(platform::BytesView(public_key));
  return platform::Base64Url(platform::BytesView(digest).substr(0, 9));
}

struct InnerRequest {
  std::string method;
  std::string path;   // decoded, as the transport decodes a request line's
  std::string query;  // as sent
  std::string channel;
  std::string body;
};

// The inner request of an opened seal: {"method", "path", "headers",
// "body"}, padding after it ignored. Nothing for anything else, or for a
// path that is no API route's, or for the sealed route itself.
std::optional<InnerRequest> readInner(std::string_view plaintext) {
  InnerRequest inner;
  std::map<std::string, std::string> headers;
  std::optional<election::ordered_json> value = election::ParseBody(plaintext);
  if (!value || !value->is_object()) return std::nullopt;
  election::FieldReader fields(*value);
  inner.method = fields.Text("method");
  const std::string target = fields.Text("path");
  inner.body = fields.Text("body");
  headers = fields.TextMap("headers");
  if (!fields.ok()) return std::nullopt;
  if (inner.method != "GET" && inner.method != "POST" && inner.method != "DELETE") {
    return std::nullopt;
  }
  const size_t question = target.find('?');
  std::optional<std::string> path =
      http::PercentDecode(std::string_view(target).substr(0, question));
  if (!path || !path->starts_with("/api/") || *path == kSealedPath) return std::nullopt;
  inner.path = std::move(*path);
  if (question != std::string::npos) inner.query = target.substr(question + 1);
  for (const auto& [name, text] : headers) {
    if (EqualIgnoringAsciiCase(name, auth::kChannelHeader)) inner.channel = text;
  }
  return inner;
}

// The inner request as the route table sees it: the outer one's address and
// head, with the inner method, target, body and channel.
Request innerRequestOf(const Request& outer, InnerRequest inner) {
  Request request;
  request.method = std::move(inner.method);
  request.path = std::move(inner.path);
  request.query = std::move(inner.query);
  for (const auto& [name, text] : outer.headers) {
    if (!notInherited(name)) request.headers.emplace_back(name, text);
  }
  request.headers.emplace_back("Content-Type", "application/json");
  if (!inner.channel.empty()) {
    request.headers.emplace_back(std::string(auth::kChannelHeader), std::move(inner.channel));
  }
  request.body = std::move(inner.body);
  request.remote_addr = outer.remote_addr;
  return request;
}

// {"status", "headers", "body"} of the inner reply, as the sealed reply's
// plaintext.
std::string innerReplyText(const Response& reply) {
  ordered_json headers = ordered_json::object();
  for (std::string_view name : kCarriedReplyHeaders) {
    std::string_view text = reply.Header(name);
    if (!text.empty()) headers[AsciiLower(name)] = text;
  }
  ordered_json members = ordered_json::object();
  members["status"] = reply.status;
  if (!headers.empty()) members["headers"] = std::move(headers);
  members["body"] = std::string(reply.Body());
  return DumpJSON(members);
}

// The sealed reply's body: {"nonce", "ct"}.
ordered_json sealedReplyBody(const auth::SealedReply& sealed) {
  return Assembled(
      {{"ct", platform::Base64Url(sealed.ct)}, {"nonce", platform::Base64Url(sealed.nonce)}});
}

}  // namespace

std::optional<std::string> Api::keyId() const {
  if (!key_) return std::nullopt;
  return keyIdOf(key_->public_key);
}

void Api::handleKey(const Request& request, Response& response) {
  if (!internal::isGet(request)) return writeError(response, 405, kMethodNotAllowed);
  if (!key_) return writeError(response, 500, kNoKey);
  writeJSON(response, 200,
            Assembled({{"id", *keyId()},
                       {"key", platform::Base64Url(platform::BytesView(key_->public_key))}}));
  response.SetHeader("Cache-Control", "no-store");
}

void Api::handleSealed(const Request& request, Response& response) {
  if (!internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  if (!key_) return writeError(response, 500, kNoKey);
  std::string key_id, enc_text, ct_text;
  bool ok = internal::decodeBody(request, [&](election::FieldReader& fields) {
    key_id = fields.Text("key");
    enc_text = fields.Text("enc");
    ct_text = fields.Text("ct");
  });
  if (!ok || key_id.empty() || enc_text.empty() || ct_text.empty()) {
    return writeError(response, 400, kNotSealed);
  }
  if (key_id != *keyId()) {
    return internal::refuse(response, 409, kKeyChanged, internal::kErrorKeyChanged);
  }
  std::optional<std::string> enc = platform::FromBase64Url(enc_text);
  std::optional<std::string> ct = platform::FromBase64Url(ct_text);
  if (!enc || !ct) return writeError(response, 400, kNotSealed);
  std::optional<auth::hpke::Context> context =
      auth::hpke::SetupBaseR(*enc, *key_, auth::kSealedRequestInfo);
  std::optional<std::string> plaintext =
      context ? context->Open("", *ct) : std::optional<std::string>();
  std::optional<InnerRequest> inner = plaintext ? readInner(*plaintext) : std::nullopt;
  if (!inner) return writeError(response, 400, kNotSealed);
  // Before the inner request runs: a reply that could not be sealed would
  // leave the device unaware of what its request did.
  std::optional<std::string> nonce = auth::NewReplyNonce();
  if (!nonce) return writeError(response, 500, auth::ErrRandomFailed.text);
  // Only a request that opens counts as used: garbage under a recorded key
  // cannot spend the real request's turn.
  if (!opened_.First(*enc)) {
    return internal::refuse(response, 401, internal::kSentAgain, internal::kErrorReplayed);
  }

  const Request inner_request = innerRequestOf(request, std::move(*inner));
  Response inner_reply;
  {
    Proofs::Scope scope(proofs_, inner_request, Proof{std::nullopt, &*context});
    router_->Dispatch(inner_request, inner_reply);
  }
  writeJSON(response, 200,
            sealedReplyBody(
                auth::SealReply(*context, *enc, std::move(*nonce), innerReplyText(inner_reply))));
  response.SetHeader("Cache-Control", "no-store");
}

std::optional<std::string> Api::openChannel(const auth::hpke::Context& sealed,
                                            auth::ChannelOwner owner, Response& response) {
  std::array<uint8_t, 32> key = auth::ChannelKey(sealed);
  std::optional<std::string> id = channels_->Open(key, std::move(owner));
  sodium_memzero(key.data(), key.size());
  if (id) response.SetHeader(std::string(auth::kChannelHeader), *id);
  return id;
}

}  // namespace pelmora::api
