/*
 * Turns an HPKE context's exporter into the keys for replies and device channels, and hashes a
 * booth's secret for storage. Sealing and opening a reply share one derivation, so they agree only
 * if the exported secret, `enc` and the nonce all match; the nonce therefore travels beside the
 * ciphertext. Exporting leaves the context's sequence number alone, so these calls can come before
 * or after its Seal and Open.
 */
#include "auth/sealing.h"

#include <sodium.h>

#include <algorithm>

#include "platform/platform.h"

namespace pelmora::auth {
namespace {

// The larger of the AEAD's key and nonce sizes: max(32, 12) = 32.
constexpr size_t kReplyNonceBytes = 32;

struct ReplyKey {
  std::array<uint8_t, 32> key{};
  std::array<uint8_t, 12> nonce{};
};

// Copies an export into the array it is used as, and wipes the export.
template <size_t N>
std::array<uint8_t, N> Exported(std::string bytes) {
  std::array<uint8_t, N> out{};
  // The smaller size bounds the copy: a shorter export leaves the array's tail zero, a longer one
  // is cut.
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), out.begin());
  sodium_memzero(bytes.data(), bytes.size());
  return out;
}

// RFC 9458 section 4.4: prk = Extract(enc || response_nonce, secret), then
// the AEAD's key and nonce expanded from it.
ReplyKey ReplyKeyOf(const hpke::Context& context, std::string_view enc, std::string_view nonce) {
  std::string secret = context.Export(kSealedResponseLabel, 32);
  // The salt is 32 + 32 = 64 bytes here, `enc` first; swapping the two would give another key.
  std::array<uint8_t, 32> prk = hpke::HkdfExtract(std::string(enc) + std::string(nonce), secret);
  sodium_memzero(secret.data(), secret.size());
  ReplyKey reply_key;
  reply_key.key = Exported<32>(hpke::HkdfExpand(prk, "key", reply_key.key.size()));
  reply_key.nonce = Exported<12>(hpke::HkdfExpand(prk, "nonce", reply_key.nonce.size()));
  sodium_memzero(prk.data(), prk.size());
  return reply_key;
}

}  // namespace

std::optional<std::string> NewReplyNonce() {
  std::string nonce(kReplyNonceBytes, '\0');
  if (!platform::RandomBytes(reinterpret_cast<uint8_t*>(nonce.data()), nonce.size())) {
    return std::nullopt;
  }
  return nonce;
}

SealedReply SealReply(const hpke::Context& context, std::string_view enc, std::string nonce,
                      std::string_view plaintext) {
  SealedReply reply;
  reply.nonce = std::move(nonce);
  // Reads `reply.nonce`, because `nonce` was moved from above.
  const ReplyKey key = ReplyKeyOf(context, enc, reply.nonce);
  const std::vector<uint8_t> sealed =
      platform::ChaCha20Poly1305Seal(key.key, key.nonce, "", plaintext);
  reply.ct.assign(sealed.begin(), sealed.end());
  return reply;
}

std::optional<std::string> OpenReply(const hpke::Context& context, std::string_view enc,
                                     const SealedReply& reply) {
  // A changed nonce yields a different key, so the tag check fails.
  const ReplyKey key = ReplyKeyOf(context, enc, reply.nonce);
  return platform::ChaCha20Poly1305Open(key.key, key.nonce, "", reply.ct);
}

std::array<uint8_t, 32> ChannelKey(const hpke::Context& context) {
  return Exported<32>(context.Export(kChannelKeyLabel, 32));
}

std::string StationVerifier(std::string_view secret) {
  std::string text(kStationVerifierLabel);
  // Ends the label, so that no byte of the secret can read as part of it.
  text.push_back('\0');
  text.append(secret);
  std::string verifier = platform::Hex(platform::Sha256(text));
  sodium_memzero(text.data(), text.size());
  return verifier;
}

}  // namespace pelmora::auth
