// HPKE's base mode for one suite, written out from RFC 9180 over the
// platform's X25519, HMAC-SHA-256 and ChaCha20-Poly1305.
#include "auth/hpke.h"

#include <sodium.h>

#include <algorithm>

namespace pelmora::auth::hpke {
namespace {

constexpr size_t kHashLength = 32;  // Nh
constexpr size_t kTagLength = 16;   // Nt
constexpr uint8_t kModeBase = 0x00;

// Wipes a secret that is no longer needed.
template <typename Bytes>
void Wipe(Bytes& bytes) {
  sodium_memzero(bytes.data(), bytes.size());
}

// I2OSP(value, 2).
std::string TwoBytes(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

// The suite ids that the labels are bound to: the KEM's own inside the KEM
// (section 4.1), the whole suite's in the key schedule (section 5.1).
const std::string& KemSuite() {
  static const std::string id = "KEM" + TwoBytes(kKemId);
  return id;
}
const std::string& HpkeSuite() {
  static const std::string id = "HPKE" + TwoBytes(kKemId) + TwoBytes(kKdfId) + TwoBytes(kAeadId);
  return id;
}

std::array<uint8_t, 32> LabeledExtract(std::string_view suite, std::string_view salt,
                                       std::string_view label, std::string_view ikm) {
  std::string labeled_ikm = "HPKE-v1";
  labeled_ikm.append(suite).append(label).append(ikm);
  std::array<uint8_t, 32> prk = HkdfExtract(salt, labeled_ikm);
  Wipe(labeled_ikm);
  return prk;
}

std::string LabeledExpand(std::string_view suite, const std::array<uint8_t, 32>& prk,
                          std::string_view label, std::string_view info, size_t length) {
  if (length > 255 * kHashLength) return "";
  std::string labeled_info = TwoBytes(static_cast<uint16_t>(length)) + "HPKE-v1";
  labeled_info.append(suite).append(label).append(info);
  return HkdfExpand(prk, labeled_info, length);
}

template <size_t N>
std::array<uint8_t, N> ToArray(std::string bytes) {
  std::array<uint8_t, N> out{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), out.begin());
  Wipe(bytes);
  return out;
}

// DHKEM's ExtractAndExpand (section 4.1): the shared secret of a DH output
// and the KEM context enc || pkR.
std::array<uint8_t, 32> ExtractAndExpand(const platform::X25519Key& dh,
                                         std::string_view kem_context) {
  std::array<uint8_t, 32> eae_prk =
      LabeledExtract(KemSuite(), "", "eae_prk", platform::BytesView(dh));
  auto shared_secret =
      ToArray<32>(LabeledExpand(KemSuite(), eae_prk, "shared_secret", kem_context, kHashLength));
  Wipe(eae_prk);
  return shared_secret;
}

}  // namespace

// The key schedule of section 5.1 in base mode (no PSK): the only place that
// fills in a context's keys.
struct KeySchedule {
  static Context Run(const std::array<uint8_t, 32>& shared_secret, std::string_view info) {
    std::array<uint8_t, 32> psk_id_hash = LabeledExtract(HpkeSuite(), "", "psk_id_hash", "");
    std::array<uint8_t, 32> info_hash = LabeledExtract(HpkeSuite(), "", "info_hash", info);
    std::string context(1, static_cast<char>(kModeBase));
    context.append(platform::BytesView(psk_id_hash)).append(platform::BytesView(info_hash));
    std::array<uint8_t, 32> secret =
        LabeledExtract(HpkeSuite(), platform::BytesView(shared_secret), "secret", /*psk=*/"");
    Context out;
    out.key_ = ToArray<32>(LabeledExpand(HpkeSuite(), secret, "key", context, 32));
    out.base_nonce_ = ToArray<12>(LabeledExpand(HpkeSuite(), secret, "base_nonce", context, 12));
    out.exporter_secret_ = ToArray<32>(LabeledExpand(HpkeSuite(), secret, "exp", context, 32));
    Wipe(secret);
    return out;
  }
};

std::optional<KeyPair> GenerateKeyPair() {
  KeyPair pair;
  if (!platform::RandomBytes(pair.secret.data(), pair.secret.size())) return std::nullopt;
  pair.public_key = platform::X25519Public(pair.secret);
  return pair;
}

KeyPair DeriveKeyPair(std::string_view ikm) {
  std::array<uint8_t, 32> dkp_prk = LabeledExtract(KemSuite(), "", "dkp_prk", ikm);
  KeyPair pair;
  pair.secret = ToArray<32>(LabeledExpand(KemSuite(), dkp_prk, "sk", "", 32));
  pair.public_key = platform::X25519Public(pair.secret);
  Wipe(dkp_prk);
  return pair;
}

std::array<uint8_t, 32> HkdfExtract(std::string_view salt, std::string_view ikm) {
  // HMAC pads its key with zeros: an empty salt is the RFC's 32 zero bytes.
  return platform::HmacSha256(salt, ikm);
}

std::string HkdfExpand(const std::array<uint8_t, 32>& prk, std::string_view info, size_t length) {
  if (length > 255 * kHashLength) return "";
  std::string okm;
  std::string block;  // T(i), starting from the empty T(0)
  for (uint8_t i = 1; okm.size() < length; ++i) {
    std::string input = block;
    input.append(info).push_back(static_cast<char>(i));
    std::array<uint8_t, 32> t = platform::HmacSha256(platform::BytesView(prk), input);
    block.assign(platform::BytesView(t));
    okm.append(block, 0, std::min(block.size(), length - okm.size()));
    Wipe(t);
    Wipe(input);
  }
  Wipe(block);
  return okm;
}

Context::~Context() {
  Wipe(key_);
  Wipe(base_nonce_);
  Wipe(exporter_secret_);
}

std::array<uint8_t, 12> Context::Nonce() const {
  // ComputeNonce (section 5.2): the sequence number, big-endian in the
  // nonce's last bytes, XORed into the base nonce.
  std::array<uint8_t, 12> nonce = base_nonce_;
  for (size_t i = 0; i < sizeof sequence_; ++i) {
    nonce[nonce.size() - 1 - i] ^= static_cast<uint8_t>(sequence_ >> (8 * i));
  }
  return nonce;
}

std::string Context::Seal(std::string_view aad, std::string_view plaintext) {
  // A nonce must never come twice under one key: the last number is left
  // unused rather than wrapping to 0.
  if (sequence_ == UINT64_MAX) return "";
  std::vector<uint8_t> sealed = platform::ChaCha20Poly1305Seal(key_, Nonce(), aad, plaintext);
  ++sequence_;
  return {sealed.begin(), sealed.end()};
}

std::optional<std::string> Context::Open(std::string_view aad, std::string_view ciphertext) {
  if (sequence_ == UINT64_MAX || ciphertext.size() < kTagLength) return std::nullopt;
  std::optional<std::string> plaintext =
      platform::ChaCha20Poly1305Open(key_, Nonce(), aad, ciphertext);
  if (plaintext) ++sequence_;
  return plaintext;
}

std::string Context::Export(std::string_view exporter_context, size_t length) const {
  return LabeledExpand(HpkeSuite(), exporter_secret_, "sec", exporter_context, length);
}

std::optional<Sender> SetupBaseS(const platform::X25519Key& recipient_public, std::string_view info,
                                 const std::optional<KeyPair>& ephemeral) {
  std::optional<KeyPair> own = ephemeral ? ephemeral : GenerateKeyPair();
  if (!own) return std::nullopt;
  // Encap (section 4.1); an all-zero DH output is refused (section 7.1.4).
  std::optional<platform::X25519Key> dh = platform::X25519Shared(own->secret, recipient_public);
  Wipe(own->secret);
  if (!dh) return std::nullopt;
  std::string enc(platform::BytesView(own->public_key));
  std::string kem_context = enc;
  kem_context.append(platform::BytesView(recipient_public));
  std::array<uint8_t, 32> shared_secret = ExtractAndExpand(*dh, kem_context);
  Wipe(*dh);
  Sender sender{std::move(enc), KeySchedule::Run(shared_secret, info)};
  Wipe(shared_secret);
  return sender;
}

std::optional<Context> SetupBaseR(std::string_view enc, const KeyPair& recipient,
                                  std::string_view info) {
  if (enc.size() != 32) return std::nullopt;
  platform::X25519Key sender_public{};
  std::copy(enc.begin(), enc.end(), sender_public.begin());
  // Decap (section 4.1).
  std::optional<platform::X25519Key> dh = platform::X25519Shared(recipient.secret, sender_public);
  if (!dh) return std::nullopt;
  std::string kem_context(enc);
  kem_context.append(platform::BytesView(recipient.public_key));
  std::array<uint8_t, 32> shared_secret = ExtractAndExpand(*dh, kem_context);
  Wipe(*dh);
  Context context = KeySchedule::Run(shared_secret, info);
  Wipe(shared_secret);
  return context;
}

}  // namespace pelmora::auth::hpke
