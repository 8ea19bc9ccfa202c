// Hybrid Public Key Encryption (RFC 9180), base mode, with the one suite the
// program speaks: DHKEM(X25519, HKDF-SHA256), HKDF-SHA256, ChaCha20-Poly1305.
// The booths and the panel seal requests to the program's key with it, and
// both sides derive what a device channel keeps from its exporter. Byte
// strings are std::string (raw bytes). Nothing here fails by exception: a
// refusal is an empty optional.
//
// Thread safety: a Context is used by one thread; everything else is pure
// and may run on any thread at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pelmora::auth::hpke {

// The suite's identifiers, as the key schedule writes them ("HPKE" kem kdf
// aead) and the KEM its own ("KEM" kem).
inline constexpr uint16_t kKemId = 0x0020;
inline constexpr uint16_t kKdfId = 0x0001;
inline constexpr uint16_t kAeadId = 0x0003;

struct KeyPair {
  platform::X25519Key secret{};
  platform::X25519Key public_key{};
};

// A fresh key pair from the random source; nothing when it failed.
std::optional<KeyPair> GenerateKeyPair();
// The key pair that `ikm` determines (RFC 9180 section 7.1.3, X25519): for
// the tests, from the vectors' ikm.
KeyPair DeriveKeyPair(std::string_view ikm);

// HKDF-SHA-256 (RFC 5869), for the sealed replies and the tests. An empty
// salt stands for 32 zero bytes, as the RFC says.
std::array<uint8_t, 32> HkdfExtract(std::string_view salt, std::string_view ikm);
// `length` bytes; empty when `length` is over 255 * 32, which HKDF cannot give.
std::string HkdfExpand(const std::array<uint8_t, 32>& prk, std::string_view info, size_t length);

// An encryption context after the key schedule (RFC 9180 section 5.2). Each
// Seal or Open uses the next sequence number, so the two sides must seal and
// open the same messages in the same order. Its keys are wiped when it ends.
class Context {
 public:
  // Holds no keys: only SetupBaseS and SetupBaseR make a usable context.
  Context() = default;
  Context(const Context&) = default;
  Context& operator=(const Context&) = default;
  ~Context();

  // `plaintext` sealed at the next sequence number (ciphertext and 16-byte
  // tag); empty, with nothing sealed, once 2^64 - 1 messages were (never in
  // practice: RFC 9180 stops at 2^96 - 1, this counter is 64 bits).
  std::string Seal(std::string_view aad, std::string_view plaintext);
  // `ciphertext` opened at the next sequence number; nothing when it does
  // not open, and the sequence number then stays where it was.
  std::optional<std::string> Open(std::string_view aad, std::string_view ciphertext);
  // The exporter (RFC 9180 section 5.3): `length` bytes bound to this
  // context and `exporter_context`; empty when `length` is over 255 * 32.
  std::string Export(std::string_view exporter_context, size_t length) const;

  // The key schedule's outputs, for the tests.
  const std::array<uint8_t, 32>& key() const { return key_; }
  const std::array<uint8_t, 12>& base_nonce() const { return base_nonce_; }
  const std::array<uint8_t, 32>& exporter_secret() const { return exporter_secret_; }

 private:
  friend struct KeySchedule;  // fills in the keys (hpke.cpp)

  std::array<uint8_t, 12> Nonce() const;

  std::array<uint8_t, 32> key_{};
  std::array<uint8_t, 12> base_nonce_{};
  std::array<uint8_t, 32> exporter_secret_{};
  uint64_t sequence_ = 0;
};

struct Sender {
  std::string enc;  // the encapsulated key, 32 bytes
  Context context;
};
// SetupBaseS: the sender's side for `recipient_public`; nothing when the
// random source failed or the recipient's key is of low order (its shared
// secret would be all zeros). `ephemeral` replaces the random ephemeral key
// (tests only: a fixed ephemeral key makes every message readable to whoever
// knows it).
std::optional<Sender> SetupBaseS(const platform::X25519Key& recipient_public, std::string_view info,
                                 const std::optional<KeyPair>& ephemeral = std::nullopt);
// SetupBaseR: the recipient's side for the sender's `enc`; nothing when
// `enc` is not 32 bytes or is of low order. `recipient.public_key` must be
// the public key of `recipient.secret`.
std::optional<Context> SetupBaseR(std::string_view enc, const KeyPair& recipient,
                                  std::string_view info);

}  // namespace pelmora::auth::hpke
