/*
 * Plays the device's part in a sealed exchange. A key parsed from the program's reply seals a
 * request, and the sender context made for that seal moves into the resulting SealedRequest. The
 * same context later opens the reply and exports the channel key, so a reply can be opened only
 * through the request object it answers. Malformed or undecipherable input comes back as an empty
 * optional.
 */
#include "harness/sealed_client.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "auth/channels.h"
#include "auth/sealing.h"
#include "platform/platform.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

// Bytes past N are cut off and missing ones stay zero, so a caller that needs an exact length
// checks it first, as FromReply does.
template <size_t N>
std::array<uint8_t, N> toArray(const std::string& bytes) {
  std::array<uint8_t, N> out{};
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

}  // namespace

std::string DeviceChannel::Header(std::string_view method, std::string_view target,
                                  std::string_view body) {
  // Each call uses up a counter value, starting at 1, whether or not the header is ever sent.
  return auth::ChannelHeaderValue(id, key, next++, method, target, body);
}

SealedRequest::SealedRequest(std::string body, std::string enc, auth::hpke::Context context)
    : body_(std::move(body)), enc_(std::move(enc)), context_(std::move(context)) {}

std::optional<InnerReply> SealedRequest::Open(std::string_view outer_body) const {
  json outer = json::parse(outer_body, nullptr, /*allow_exceptions=*/false);
  // A failed parse gives a discarded value, which is not an object. On a non-const json,
  // operator[] adds a null for a missing key, so is_string() is false there instead of the lookup
  // failing.
  if (!outer.is_object() || !outer["nonce"].is_string() || !outer["ct"].is_string()) {
    return std::nullopt;
  }
  std::optional<std::string> nonce = platform::FromBase64Url(outer["nonce"].get<std::string>());
  std::optional<std::string> ct = platform::FromBase64Url(outer["ct"].get<std::string>());
  if (!nonce || !ct) return std::nullopt;
  std::optional<std::string> plaintext =
      auth::OpenReply(context_, enc_, auth::SealedReply{*nonce, *ct});
  if (!plaintext) return std::nullopt;
  json inner = json::parse(*plaintext, nullptr, /*allow_exceptions=*/false);
  if (!inner.is_object()) return std::nullopt;
  InnerReply reply;
  reply.status = inner.value("status", 0);
  reply.body = inner.value("body", "");
  if (inner.contains("headers")) {
    for (const auto& [name, text] : inner["headers"].items()) {
      reply.headers[name] = text.get<std::string>();
    }
  }
  return reply;
}

DeviceChannel SealedRequest::ChannelOf(const std::string& id) const {
  return DeviceChannel{id, auth::ChannelKey(context_)};
}

std::optional<SealedKey> SealedKey::FromReply(std::string_view key_reply_body) {
  json reply = json::parse(key_reply_body, nullptr, /*allow_exceptions=*/false);
  if (!reply.is_object() || !reply["id"].is_string() || !reply["key"].is_string()) {
    return std::nullopt;
  }
  std::optional<std::string> key = platform::FromBase64Url(reply["key"].get<std::string>());
  // Checked before toArray, which would otherwise pad or cut a key of the wrong length without a
  // sign.
  if (!key || key->size() != 32) return std::nullopt;
  SealedKey sealed_key;
  sealed_key.id_ = reply["id"].get<std::string>();
  sealed_key.key_ = toArray<32>(*key);
  return sealed_key;
}

std::optional<SealedRequest> SealedKey::Seal(std::string_view method, std::string_view target,
                                             std::string_view body, std::string_view channel,
                                             size_t pad_to) const {
  std::optional<auth::hpke::Sender> sender = auth::hpke::SetupBaseS(key_, auth::kSealedRequestInfo);
  if (!sender) return std::nullopt;
  json inner = {{"method", method}, {"path", target}, {"body", body}};
  if (!channel.empty()) inner["headers"] = {{"pelmora-channel", channel}};
  std::string plaintext = inner.dump();
  // Rounds up to the next multiple: 700 bytes with pad_to 512 become 1024, while exactly 512 stay
  // 512. JSON allows trailing spaces, so the padded text still parses.
  if (pad_to > 0) plaintext.resize((plaintext.size() + pad_to - 1) / pad_to * pad_to, ' ');
  std::string ct = sender->context.Seal("", plaintext);
  json outer = {
      {"key", id_}, {"enc", platform::Base64Url(sender->enc)}, {"ct", platform::Base64Url(ct)}};
  return SealedRequest(outer.dump(), sender->enc, std::move(sender->context));
}

}  // namespace pelmora::testing
