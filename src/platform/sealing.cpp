// X25519, ChaCha20-Poly1305 and HMAC-SHA-256 on libsodium, which both builds
// compile from the same pinned sources: the same bytes on every platform.
#include <sodium.h>

#include <mutex>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

// sodium_init picks each primitive's implementation for this processor and
// must come before the first use. Built without a configure step, libsodium
// takes no lock of its own around it on Linux, hence call_once. It fails only
// when its lock fails (Windows), and the portable implementations it starts
// from then stay in use: its result changes nothing here.
void InitSodium() {
  static std::once_flag once;
  std::call_once(once, [] { [[maybe_unused]] int result = sodium_init(); });
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

X25519Key X25519Public(const X25519Key& secret) {
  InitSodium();
  X25519Key public_key{};
  crypto_scalarmult_curve25519_base(public_key.data(), secret.data());
  return public_key;
}

std::optional<X25519Key> X25519Shared(const X25519Key& secret, const X25519Key& public_key) {
  InitSodium();
  X25519Key shared{};
  // libsodium refuses the known low-order points and any all-zero result.
  if (crypto_scalarmult_curve25519(shared.data(), secret.data(), public_key.data()) != 0) {
    sodium_memzero(shared.data(), shared.size());
    return std::nullopt;
  }
  return shared;
}

std::vector<uint8_t> ChaCha20Poly1305Seal(const std::array<uint8_t, 32>& key,
                                          const std::array<uint8_t, 12>& nonce,
                                          std::string_view aad, std::string_view plaintext) {
  InitSodium();
  std::vector<uint8_t> sealed(plaintext.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
  unsigned long long length = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &length, Bytes(plaintext),
                                            plaintext.size(), Bytes(aad), aad.size(), nullptr,
                                            nonce.data(), key.data());
  sealed.resize(length);
  return sealed;
}

std::optional<std::string> ChaCha20Poly1305Open(const std::array<uint8_t, 32>& key,
                                                const std::array<uint8_t, 12>& nonce,
                                                std::string_view aad, std::string_view sealed) {
  if (sealed.size() < crypto_aead_chacha20poly1305_ietf_ABYTES) return std::nullopt;
  InitSodium();
  std::string plaintext(sealed.size() - crypto_aead_chacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long length = 0;
  // libsodium checks the tag before it decrypts a byte: a refused text
  // leaves nothing of its plaintext behind.
  if (crypto_aead_chacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plaintext.data()), &length, nullptr, Bytes(sealed),
          sealed.size(), Bytes(aad), aad.size(), nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  plaintext.resize(length);
  return plaintext;
}

std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view data) {
  InitSodium();
  // The streaming form, as the one-shot one takes keys of 32 bytes only.
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, Bytes(key), key.size());
  crypto_auth_hmacsha256_update(&state, Bytes(data), data.size());
  std::array<uint8_t, 32> mac{};
  crypto_auth_hmacsha256_final(&state, mac.data());
  sodium_memzero(&state, sizeof state);
  return mac;
}

}  // namespace pelmora::platform
