// Password and recovery-code hashing, salts, tokens and recovery codes.
#include "auth/hashing.h"

#include <array>

#include "auth/auth.h"
#include "platform/platform.h"

namespace pelmora::auth {
namespace {

// Capital letters without I, L and O, then the digits 2 to 9: nothing a
// teacher could misread when copying the code by hand.
constexpr std::string_view kRecoveryAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr size_t kRecoveryLetters = 12;

}  // namespace

namespace internal {

std::string deriveHex(const std::string& secret, const std::string& salt_hex, int iterations,
                      size_t length) {
  std::optional<std::vector<uint8_t>> salt = platform::FromHex(salt_hex);
  if (!salt) return "";
  return platform::Hex(platform::Pbkdf2HmacSha256(secret, *salt, iterations, length));
}

}  // namespace internal

std::string derive(const std::string& secret, const std::string& salt_hex) {
  return internal::deriveHex(secret, salt_hex, internal::kIterations, internal::kHashBytes);
}

bool verify(const std::string& secret, const std::string& salt_hex, const std::string& hash_hex) {
  std::string derived = derive(secret, salt_hex);
  // A failed derivation is empty; it must never match an empty stored hash.
  if (derived.empty() || derived.size() != hash_hex.size()) return false;
  return platform::ConstantTimeEqual(derived, hash_hex);
}

std::optional<std::string> randHex(size_t n) {
  std::vector<uint8_t> bytes(n);
  if (!platform::RandomBytes(bytes.data(), bytes.size())) return std::nullopt;
  return platform::Hex(bytes);
}

std::optional<std::string> NewRecoveryCode() {
  std::array<uint8_t, kRecoveryLetters> bytes{};
  if (!platform::RandomBytes(bytes.data(), bytes.size())) return std::nullopt;
  std::string code;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 8) code.push_back('-');
    code.push_back(kRecoveryAlphabet[bytes[i] % kRecoveryAlphabet.size()]);
  }
  return code;
}

}  // namespace pelmora::auth
