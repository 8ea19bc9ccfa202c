// The operating system's services, in one small layer so that another
// platform's build swaps only this folder: network interfaces, the browser,
// listening sockets, the console, new files, the clock's time zone and the
// cryptographic primitives. Every platform gives the same results for the
// same inputs (the same bytes from the same secret, the same offset for the
// same zone).
//
// The files directly in this folder serve every platform (among them the
// sealing primitives, on the libsodium that both builds compile from the same
// pinned sources); posix/ holds the Linux side (OpenSSL's libcrypto,
// getifaddrs, xdg-open, signals) and windows/ the Windows side (CNG, the IP
// helper API, rundll32, the console API); the build compiles one of the two.
//
// Thread safety: every function here may run on any thread at once, except
// PrepareConsole and OnStopRequest, called once at start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pelmora::platform {

// One network interface as the system lists it.
struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  // Whether its addresses could be listed.
  bool addresses_known = true;
  // IP addresses in the order given, each as 16 bytes (IPv4 as IPv4-mapped).
  std::vector<std::array<uint8_t, 16>> addresses;
  // Whether the system's default route (a default gateway) goes out through
  // this interface: the school network, rather than a virtual or VPN adapter.
  bool default_route = false;
};

// The machine's interfaces in the system's order, or nothing when the list
// cannot be had.
std::optional<std::vector<NetInterface>> ListInterfaces();

// Runs `stop` once, on a thread of its own, when the user asks the program
// to end: Ctrl+C, SIGINT or SIGTERM, closing the console window, logging off
// or shutting down. `stop` must bring the program to an orderly end (stop
// accepting, finish what is in flight, checkpoint the database) and return;
// where the system ends the process once the notice has been handled (a
// closed console window), it waits for `stop` to return first. Call once,
// before serving and before starting any other thread (threads started
// earlier could be the ones a signal interrupts).
void OnStopRequest(std::function<void()> stop);

// Raises the soft limit on open files (sockets included) to the hard limit,
// and returns the soft limit now in force; nothing where the system keeps no
// such limit on sockets (Windows, where this does nothing).
std::optional<uint64_t> RaiseOpenFileLimit();

// Opens `url` in the default browser without waiting for it. Silent on
// failure; leaves no zombie process behind.
void OpenBrowser(const std::string& url);

// Whether a TCP listener can be opened on `port` on every local address at
// this moment. The trial listener is closed before returning.
bool CanListen(int port);

// SHA-256 of `data`: 32 raw bytes.
std::array<uint8_t, 32> Sha256(std::string_view data);

// PBKDF2 with HMAC-SHA-256: `length` raw bytes.
std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view secret, const std::vector<uint8_t>& salt,
                                      int iterations, size_t length);

// Fills `out` with `size` bytes from the cryptographic random source. False
// when the source failed; the bytes must then not be used.
[[nodiscard]] bool RandomBytes(uint8_t* out, size_t size);

// X25519 (RFC 7748). Keys and shared secrets are 32 raw bytes.
using X25519Key = std::array<uint8_t, 32>;
// The public key of `secret`.
X25519Key X25519Public(const X25519Key& secret);
// The shared secret of `secret` and the peer's `public_key`; nothing when the
// result is all zeros (a low-order peer key), which must be refused.
std::optional<X25519Key> X25519Shared(const X25519Key& secret, const X25519Key& public_key);

// ChaCha20-Poly1305 as RFC 8439 defines it (the IETF form: 32-byte key,
// 12-byte nonce, 16-byte tag appended to the ciphertext).
std::vector<uint8_t> ChaCha20Poly1305Seal(const std::array<uint8_t, 32>& key,
                                          const std::array<uint8_t, 12>& nonce,
                                          std::string_view aad, std::string_view plaintext);
// The plaintext, or nothing when the tag does not match (or `sealed` is
// shorter than a tag).
std::optional<std::string> ChaCha20Poly1305Open(const std::array<uint8_t, 32>& key,
                                                const std::array<uint8_t, 12>& nonce,
                                                std::string_view aad, std::string_view sealed);

// HMAC-SHA-256 (RFC 2104) with a key of any length.
std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view data);

// Equal lengths and equal bytes, in time that depends only on the length.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// Lower-case hexadecimal, two digits per byte, high half first.
std::string Hex(const uint8_t* data, size_t size);
template <typename Bytes>
std::string Hex(const Bytes& bytes) {
  return Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
// The bytes of hexadecimal text; nothing when the text is not hexadecimal.
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex);

// Raw bytes (an array of uint8_t, say) as the text type the functions here
// take them in: a view of the same memory.
template <typename Bytes>
std::string_view BytesView(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Base64url (RFC 4648 section 5) without padding; decoding refuses padding,
// other alphabets, stray characters and non-canonical trailing bits.
std::string Base64Url(std::string_view bytes);
std::optional<std::string> FromBase64Url(std::string_view text);

// The local time zone's offset from UTC, in seconds east, at `when`: on
// Windows from the system's time zone (the zone set in Windows' settings),
// on Linux from TZ or /etc/localtime.
int LocalUtcOffsetSeconds(std::time_t when);

// The local wall-clock time at `when` and the offset it carries, so that the
// digits and the zone written beside them always agree.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_seconds = 0;
};
LocalTime LocalTimeAt(std::time_t when);
// `local` as RFC 3339 text with whole seconds and its offset, "Z" for UTC
// ("2026-08-15T09:30:00-05:00"): the form of every time the program stores
// and sends.
std::string Rfc3339(const LocalTime& local);
// The local time at `when` in that form.
std::string LocalTimeText(std::time_t when);

// Makes the console ready for UTF-8 text written with WriteOut and
// WriteError, and names the console window `title` where there is one.
void PrepareConsole(const std::string& title);

// Writes UTF-8 `text` to standard output or standard error as it is, and
// flushes it, so that a line reaches a pipe at once. In a Windows console the
// text is shown with its accented letters intact.
void WriteOut(std::string_view text);
void WriteError(std::string_view text);

// Creates `path` as a new, empty file that only this user may read and
// write. Fails with std::errc::file_exists when something is already there,
// so that no other program can slip a file in beforehand.
std::error_code CreateNewFile(const std::filesystem::path& path);

// Waits until the contents of the file at `path` are on the disk, so that a
// power cut keeps them. A file renamed or deleted in a folder is durable
// only once FlushFolder has run on that folder too.
std::error_code FlushFile(const std::filesystem::path& path);
// Waits until the names in `folder` (files created, renamed or deleted) are
// on the disk. Windows cannot flush a folder, and keeps its names durable by
// itself (NTFS logs them): there it only checks that the folder exists.
std::error_code FlushFolder(const std::filesystem::path& folder);

}  // namespace pelmora::platform
