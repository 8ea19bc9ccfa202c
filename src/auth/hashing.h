// The key derivation behind derive, with its cost and length as parameters,
// so that published test vectors run through the very code that hashes
// passwords. Internal to the account manager.
#pragma once

#include <cstddef>
#include <string>

namespace pelmora::auth::internal {

inline constexpr int kIterations = 100000;
inline constexpr size_t kHashBytes = 32;
inline constexpr size_t kSaltBytes = 16;
inline constexpr size_t kTokenBytes = 24;

// PBKDF2-HMAC-SHA256 of `secret` (its bytes as received) with the salt
// decoded from `salt_hex`, as lower-case hex; empty when the salt is not
// hexadecimal or the derivation failed.
std::string deriveHex(const std::string& secret, const std::string& salt_hex, int iterations,
                      size_t length);

}  // namespace pelmora::auth::internal
