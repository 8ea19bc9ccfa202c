// The cryptographic primitives, on Windows' CNG (bcrypt.dll): no OpenSSL in
// the Windows program.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

// NTSTATUS is signed: errors and warnings set the top bit and read as negative, while success and
// informational codes are zero or above.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// An open algorithm provider, closed on every path out. MinGW's headers
// lack the ready-made pseudo-handles, so each use opens its own.
class Provider {
 public:
  // The flags choose what the provider serves: 0 for plain SHA-256, BCRYPT_ALG_HANDLE_HMAC_FLAG
  // for the keyed form. A failed open leaves a null handle, which users of get() must check.
  explicit Provider(ULONG flags) {
    if (!Succeeded(
            BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, flags))) {
      handle_ = nullptr;
    }
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  ~Provider() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// One SHA-256 computation: Add any number of times, then Finish once. It must be destroyed before
// its Provider, so declare it after. A failed creation leaves a null handle, and Add and Finish
// then return false.
class Hash {
 public:
  explicit Hash(const Provider& provider) {
    if (provider.get() == nullptr ||
        !Succeeded(BCryptCreateHash(provider.get(), &handle_, nullptr, 0, nullptr, 0, 0))) {
      handle_ = nullptr;
    }
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() {
    if (handle_ != nullptr) BCryptDestroyHash(handle_);
  }

  bool Add(std::string_view data) {
    // Hashed in pieces that ULONG can count.
    while (handle_ != nullptr && !data.empty()) {
      // For 5 GiB of data the first piece is 4294967295 bytes and the second the remaining
      // 1073741825.
      const ULONG piece = static_cast<ULONG>(std::min<size_t>(data.size(), ULONG_MAX));
      auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
      if (!Succeeded(BCryptHashData(handle_, bytes, piece, 0))) return false;
      data.remove_prefix(piece);
    }
    // Empty data skips the loop and succeeds, provided the hash was created.
    return handle_ != nullptr;
  }
  bool Finish(std::array<uint8_t, 32>& digest) {
    return handle_ != nullptr &&
           Succeeded(BCryptFinishHash(handle_, digest.data(), digest.size(), 0));
  }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

std::array<uint8_t, 32> Sha256(std::string_view data) {
  std::array<uint8_t, 32> digest{};
  Provider provider(0);
  Hash hash(provider);
  // A failure at any step yields 32 zero bytes, never a partial digest.
  if (!hash.Add(data) || !hash.Finish(digest)) digest.fill(0);
  return digest;
}

std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view secret, const std::vector<uint8_t>& salt,
                                      int iterations, size_t length) {
  // Checked before the casts below: a longer size would be cut to its low 32 bits, and -1
  // iterations would turn into 2^64 - 1. An empty vector reports each failure.
  if (secret.size() > ULONG_MAX || salt.size() > ULONG_MAX || length > ULONG_MAX ||
      iterations < 1) {
    return {};
  }
  // PBKDF2 uses HMAC as its pseudorandom function, so CNG needs a provider opened with this flag.
  Provider provider(BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (provider.get() == nullptr) return {};
  std::vector<uint8_t> key(length);
  auto* password = reinterpret_cast<PUCHAR>(const_cast<char*>(secret.data()));
  auto* salt_bytes = const_cast<PUCHAR>(salt.data());
  NTSTATUS status =
      BCryptDeriveKeyPBKDF2(provider.get(), password, static_cast<ULONG>(secret.size()), salt_bytes,
                            static_cast<ULONG>(salt.size()), static_cast<ULONGLONG>(iterations),
                            key.data(), static_cast<ULONG>(length), 0);
  if (!Succeeded(status)) return {};
  return key;
}

// On false, earlier pieces may already be filled, so the buffer must not be used. A size of zero
// succeeds without touching it.
bool RandomBytes(uint8_t* out, size_t size) {
  while (size > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(size, ULONG_MAX));
    // The null algorithm handle is allowed only together with this flag.
    if (!Succeeded(BCryptGenRandom(nullptr, out, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    out += piece;
    size -= piece;
  }
  return true;
}

}  // namespace pelmora::platform
