#include "auth/sealing.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"

namespace pelmora::auth {
namespace {

struct ReplyKey {
  std::array<uint8_t, 32> key{};
  std::array<uint8_t, 12> nonce{};
};

// RFC 9458 section 4.4: prk = Extract(enc || response_nonce, secret), then
// the AEAD's key and nonce expanded from it.
ReplyKey replyKeyOf(const hpke::Context& context, std::string_view enc, std::string_view nonce) {
  const std::string secret = context.Export(kSealedResponseLabel, 32);
  const std::array<uint8_t, 32> prk =
      hpke::HkdfExtract(std::string(enc) + std::string(nonce), secret);
  ReplyKey reply_key;
  const std::string key = hpke::HkdfExpand(prk, "key", reply_key.key.size());
  const std::string aead_nonce = hpke::HkdfExpand(prk, "nonce", reply_key.nonce.size());
  std::copy(key.begin(), key.end(), reply_key.key.begin());
  std::copy(aead_nonce.begin(), aead_nonce.end(), reply_key.nonce.begin());
  return reply_key;
}

}  // namespace

std::optional<SealedReply> SealReply(const hpke::Context& context, std::string_view enc,
                                     std::string_view plaintext) {
  SealedReply reply;
  reply.nonce.assign(32, '\0');
  if (!platform::RandomBytes(reinterpret_cast<uint8_t*>(reply.nonce.data()), reply.nonce.size())) {
    return std::nullopt;
  }
  const ReplyKey key = replyKeyOf(context, enc, reply.nonce);
  const std::vector<uint8_t> sealed =
      platform::ChaCha20Poly1305Seal(key.key, key.nonce, "", plaintext);
  reply.ct.assign(sealed.begin(), sealed.end());
  return reply;
}

std::optional<std::string> OpenReply(const hpke::Context& context, std::string_view enc,
                                     const SealedReply& reply) {
  const ReplyKey key = replyKeyOf(context, enc, reply.nonce);
  return platform::ChaCha20Poly1305Open(key.key, key.nonce, "", reply.ct);
}

}  // namespace pelmora::auth
