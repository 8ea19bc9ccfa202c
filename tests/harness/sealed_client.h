// The device's side of sealed requests and device channels, for the tests
// and the load driver: what a booth or the juror's page does in the
// browser, written again with the program's own primitives, transport
// aside (each caller sends the bodies its own way).
//
//   std::optional<SealedKey> key = SealedKey::FromReply(get_api_key_body);
//   std::optional<SealedRequest> sealed = key->Seal("POST", "/api/login", body);
//   ... POST sealed->body to /api/sealed ...
//   std::optional<InnerReply> inner = sealed->Open(reply_body);
//   DeviceChannel channel = sealed->ChannelOf(inner->headers["pelmora-channel"]);
//   headers.push_back({"Pelmora-Channel", channel.Header("GET", "/api/session", "")});
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "auth/hpke.h"

namespace pelmora::testing {

// A channel the program opened for this device: its id and key, and the
// next counter to send.
struct DeviceChannel {
  std::string id;
  std::array<uint8_t, 32> key{};
  uint64_t next = 1;

  // The Pelmora-Channel header value for one request, with the next counter.
  std::string Header(std::string_view method, std::string_view target, std::string_view body);
};

// The reply inside a sealed one.
struct InnerReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

class SealedRequest {
 public:
  // The JSON body to POST to "/api/sealed".
  const std::string& body() const { return body_; }
  // The inner reply of the outer reply's body; nothing when it does not open.
  std::optional<InnerReply> Open(std::string_view outer_body) const;
  // The channel whose id the inner reply named, with the key this request's
  // context exports.
  DeviceChannel ChannelOf(const std::string& id) const;

 private:
  friend class SealedKey;
  SealedRequest(std::string body, std::string enc, auth::hpke::Context context);
  std::string body_;
  std::string enc_;
  auth::hpke::Context context_;
};

// The program's key, as GET "/api/key" gives it.
class SealedKey {
 public:
  static std::optional<SealedKey> FromReply(std::string_view key_reply_body);
  const std::string& id() const { return id_; }

  // Seals an inner request, with `channel` (a header value) when not empty,
  // padded with spaces to a multiple of `pad_to` bytes.
  std::optional<SealedRequest> Seal(std::string_view method, std::string_view target,
                                    std::string_view body, std::string_view channel = "",
                                    size_t pad_to = 512) const;

 private:
  std::string id_;
  platform::X25519Key key_{};
};

}  // namespace pelmora::testing
