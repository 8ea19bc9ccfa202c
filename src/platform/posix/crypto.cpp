// The cryptographic primitives, on OpenSSL's libcrypto.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

// libcrypto would otherwise read the machine's openssl.cnf at its first use:
// a file written for another OpenSSL, which may ask it to load provider or
// engine modules with dlopen, and the program is linked statically, glibc
// included, so such a module could not run in it. The primitives below need
// nothing from that file. Called before each, as libcrypto reads the file
// once, at whichever call comes first.
void SkipSystemConfiguration() {
  [[maybe_unused]] static const bool done =
      OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
}

}  // namespace

std::array<uint8_t, 32> Sha256(std::string_view data) {
  SkipSystemConfiguration();
  std::array<uint8_t, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  return digest;
}

std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view secret, const std::vector<uint8_t>& salt,
                                      int iterations, size_t length) {
  if (secret.size() > INT_MAX || salt.size() > INT_MAX || length > INT_MAX) return {};
  SkipSystemConfiguration();
  std::vector<uint8_t> key(length);
  int done = PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(),
                               static_cast<int>(salt.size()), iterations, EVP_sha256(),
                               static_cast<int>(length), key.data());
  if (done != 1) return {};
  return key;
}

bool RandomBytes(uint8_t* out, size_t size) {
  if (size > INT_MAX) return false;
  SkipSystemConfiguration();
  return RAND_bytes(out, static_cast<int>(size)) == 1;
}

}  // namespace pelmora::platform
