// How the program and its devices use HPKE (hpke.h) on the air: the info of
// a sealed request, the exports a reply's key and a device channel's key come
// from, and the sealing of a reply, the way Oblivious HTTP seals its
// responses (RFC 9458, section 4.4): a fresh nonce for every reply, so that a
// request sent again never has two replies sealed under one key and nonce.
// The browser's side (frontend/src/api/seal/) writes the same labels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/hpke.h"

namespace pelmora::auth {

inline constexpr std::string_view kSealedRequestInfo = "pelmora sealed request v1";
inline constexpr std::string_view kSealedResponseLabel = "pelmora sealed response v1";
inline constexpr std::string_view kChannelKeyLabel = "pelmora channel v1";
inline constexpr std::string_view kStationVerifierLabel = "pelmora station v1";

struct SealedReply {
  std::string nonce;  // 32 random bytes
  std::string ct;     // ChaCha20-Poly1305, tag included
};

// A reply's nonce: 32 bytes from the random source, nothing when it failed.
// Drawn before the request is handled, so that a request whose reply could
// not be sealed has done nothing.
std::optional<std::string> NewReplyNonce();
// Seals `plaintext` as the reply to the request whose context is `context`
// and whose encapsulated key was `enc`, under `nonce` (NewReplyNonce's, for
// this one reply).
SealedReply SealReply(const hpke::Context& context, std::string_view enc, std::string nonce,
                      std::string_view plaintext);
// The device's side: the reply's plaintext, or nothing when it does not open.
std::optional<std::string> OpenReply(const hpke::Context& context, std::string_view enc,
                                     const SealedReply& reply);

// The key of the device channel that the sealed request of `context` opens:
// the program's and the device's side export the same.
std::array<uint8_t, 32> ChannelKey(const hpke::Context& context);

// What a station keeps of its booth's secret: the hex of SHA-256 of the
// label, a zero byte and the secret. The file, and every copy of it, then
// hold nothing that lets anyone act as the booth; and a file keeps it, so
// a booth paired by an earlier version must still match.
std::string StationVerifier(std::string_view secret);

}  // namespace pelmora::auth
