// How the program and its devices use HPKE (hpke.h) on the air: the info of
// a sealed request, the exports a reply's key and a device channel's key come
// from, and the sealing of a reply, the way Oblivious HTTP seals its
// responses (RFC 9458, section 4.4): a fresh nonce for every reply, so that a
// request sent again never has two replies sealed under one key and nonce.
// The browser's side (frontend/src/api/seal/) writes the same labels.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/hpke.h"

namespace pelmora::auth {

inline constexpr std::string_view kSealedRequestInfo = "pelmora sealed request v1";
inline constexpr std::string_view kSealedResponseLabel = "pelmora sealed response v1";
inline constexpr std::string_view kChannelKeyLabel = "pelmora channel v1";

struct SealedReply {
  std::string nonce;  // 32 random bytes
  std::string ct;     // ChaCha20-Poly1305, tag included
};

// Seals `plaintext` as the reply to the request whose context is `context`
// and whose encapsulated key was `enc`; nothing when the random source failed.
std::optional<SealedReply> SealReply(const hpke::Context& context, std::string_view enc,
                                     std::string_view plaintext);
// The device's side: the reply's plaintext, or nothing when it does not open.
std::optional<std::string> OpenReply(const hpke::Context& context, std::string_view enc,
                                     const SealedReply& reply);

}  // namespace pelmora::auth
