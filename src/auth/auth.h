// Accounts, sessions and the administrator's recovery code.
//
// Passwords and recovery codes are never stored, logged or returned: only a
// random salt and a PBKDF2 hash reach the database. The recovery code leaves
// the manager once, from CreateAdmin.
//
// Thread safety: a Manager is shared by every request thread. mu_ guards the
// session table alone and is never held while the database is used;
// changes_mu_ serialises account changes and is held around calls to the
// store's account records (which take the database connection), never the
// other way round. No password derivation runs while either is held, so a
// flood of sign-ins or recoveries never stalls the lookups of the signed-in
// panels. Neither is held while the Store of elections is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "db/db.h"
#include "store/accounts.h"

namespace pelmora::auth {

inline constexpr const char* kRoleAdmin = "admin";
inline constexpr const char* kRoleOperator = "operador";
inline constexpr const char* kRoleJuror = "jurado";

extern const ErrorKind ErrAdminExists;    // "ya existe una cuenta de administrador"
extern const ErrorKind ErrUserExists;     // "ese usuario ya existe"
extern const ErrorKind ErrInvalidRole;    // "rol inválido"
extern const ErrorKind ErrNoAdmin;        // "no hay cuenta de administrador"
extern const ErrorKind ErrWrongCode;      // "clave maestra incorrecta"
extern const ErrorKind ErrEmptyPassword;  // "la clave no puede estar vacía"
extern const ErrorKind ErrRandomFailed;   // the random source failed: nothing is handed out

struct UserInfo {
  std::string User;
  std::string Role;
};

struct LoginResult {
  std::string token;
  std::string role;
  bool ok = false;
  // Why a correct password opened no session (ErrRandomFailed); ok for a
  // plain refusal, which never says whether the user or the password was wrong.
  Status status;
};

// How a session's requests name it. A session signed in sealed is bound to
// its device's channel: its token never works from a cookie, which anyone
// who records the network would see.
enum class SessionKind { kCookie, kChannel };

struct ManagerOptions {
  // Sessions kept in memory at most; past this the longest idle one ends.
  size_t max_sessions = 1000;
};

class Manager {
 public:
  explicit Manager(std::shared_ptr<db::Database> database, ManagerOptions options = {});
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Whether an administrator account exists; false when the database fails.
  bool HasAdmin();
  // Creates the administrator with a fresh recovery code and returns the
  // code, shown once. Nothing is written when any step fails.
  Result<std::string> CreateAdmin(const std::string& user, const std::string& password);
  // Adds an assistant with the role "operador" or "jurado" and a password
  // that is not empty.
  Status AddUser(const std::string& user, const std::string& password, const std::string& role);
  // Every account but the administrator, by user name; nothing on failure.
  std::optional<std::vector<UserInfo>> ListUsers();
  // Deletes an assistant and ends every session of that account.
  Status DeleteUser(const std::string& user);
  // Opens a new session when the password matches; earlier sessions stay,
  // up to max_sessions, past which the longest idle one ends. An unknown
  // user costs the same derivation as a wrong password.
  LoginResult Login(const std::string& user, const std::string& password,
                    SessionKind kind = SessionKind::kCookie);
  // The role of a live session named the way it was made for.
  std::optional<std::string> Session(const std::string& token,
                                     SessionKind via = SessionKind::kCookie);
  // The user name of a live session named the way it was made for.
  std::optional<std::string> SessionUser(const std::string& token,
                                         SessionKind via = SessionKind::kCookie);
  void Logout(const std::string& token);
  // Replaces the administrator's password (not empty) and ends the
  // administrator's sessions.
  Status Recover(const std::string& code, const std::string& new_password);

 private:
  struct SessionEntry {
    std::string user;
    std::string role;
    uint64_t last_use = 0;  // the value of uses_ at the session's last lookup
    SessionKind kind = SessionKind::kCookie;
  };
  // The live session `token` names through `via`.
  // REQUIRES: mu_ is held.
  SessionEntry* lookup(const std::string& token, SessionKind via);
  // Ends the sessions for which `ends` holds, under mu_.
  template <typename Predicate>
  void endSessionsWhere(Predicate ends);
  // REQUIRES: mu_ is held.
  void endLongestIdleSession();
  // ErrAdminExists, ErrUserExists, or the engine's error; ok when absent.
  Status adminAbsent();
  Status userAbsent(const std::string& user);

  store::AccountRecords records_;
  const ManagerOptions options_;
  std::mutex changes_mu_;
  std::mutex mu_;
  std::map<std::string, SessionEntry> sessions_;  // GUARDED_BY(mu_)
  uint64_t uses_ = 0;                             // GUARDED_BY(mu_)
  // Bumped (under mu_) whenever an account is deleted or a password is reset,
  // so that a Login whose slow check overlapped such a change looks again
  // instead of opening a session on credentials that no longer hold.
  std::atomic<uint64_t> credentials_epoch_{0};
};

// --- Hashing (exposed for tests) ---
// PBKDF2-HMAC-SHA256, 100000 iterations, 32 bytes, lower-case hex.
std::string derive(const std::string& secret, const std::string& salt_hex);
bool verify(const std::string& secret, const std::string& salt_hex, const std::string& hash_hex);
// n random bytes as 2n hex digits; nothing when the random source failed.
std::optional<std::string> randHex(size_t n);
// XXXX-XXXX-XXXX over the 31-character alphabet; nothing when the random source failed.
std::optional<std::string> NewRecoveryCode();

}  // namespace pelmora::auth
