// The account manager: accounts in the database (through the store's
// records), sessions in memory.
#include <algorithm>
#include <utility>

#include "auth/auth.h"
#include "auth/hashing.h"

namespace pelmora::auth {

const ErrorKind ErrAdminExists{"ya existe una cuenta de administrador"};
const ErrorKind ErrUserExists{"ese usuario ya existe"};
const ErrorKind ErrInvalidRole{"rol inválido"};
const ErrorKind ErrNoAdmin{"no hay cuenta de administrador"};
const ErrorKind ErrWrongCode{"clave maestra incorrecta"};
const ErrorKind ErrEmptyPassword{"la clave no puede estar vacía"};
const ErrorKind ErrRandomFailed{"no se pudo generar un valor aleatorio seguro; inténtalo de nuevo"};

namespace {

// A Login retries this often when accounts keep changing under it, then refuses.
constexpr int kLoginAttempts = 3;

// What a sign-in with an unknown user name checks its password against, so
// that it costs the same derivation as a wrong password and its answer takes
// as long: the time of a refusal never tells whether the account exists.
constexpr const char* kStandInSalt = "00000000000000000000000000000000";
constexpr const char* kStandInHash =
    "0000000000000000000000000000000000000000000000000000000000000000";

LoginResult refusedFor(Status why) {
  LoginResult refused;
  refused.status = std::move(why);
  return refused;
}

bool isAssistantRole(const std::string& role) {
  return role == kRoleOperator || role == kRoleJuror;
}

}  // namespace

Manager::Manager(std::shared_ptr<db::Database> database, ManagerOptions options)
    : records_(std::move(database)), options_(options) {}

template <typename Predicate>
void Manager::endSessionsWhere(Predicate ends) {
  std::lock_guard<std::mutex> lock(mu_);
  // Bumped with the sessions ended, so that a Login whose check began before
  // the change either finds its session ended here or looks again.
  ++credentials_epoch_;
  std::erase_if(sessions_, [&](const auto& entry) { return ends(entry.second); });
}

void Manager::endLongestIdleSession() {
  auto idlest = std::min_element(
      sessions_.begin(), sessions_.end(),
      [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
  if (idlest != sessions_.end()) sessions_.erase(idlest);
}

bool Manager::HasAdmin() {
  Result<int64_t> admins = records_.CountWithRole(kRoleAdmin);
  return admins.ok() && admins.value() > 0;
}

Status Manager::adminAbsent() {
  Result<int64_t> admins = records_.CountWithRole(kRoleAdmin);
  if (!admins.ok()) return admins.status();
  if (admins.value() > 0) return Status::Named(ErrAdminExists);
  return Status::Ok();
}

Status Manager::userAbsent(const std::string& user) {
  Result<int64_t> taken = records_.CountNamed(user);
  if (!taken.ok()) return taken.status();
  if (taken.value() > 0) return Status::Named(ErrUserExists);
  return Status::Ok();
}

Result<std::string> Manager::CreateAdmin(const std::string& user, const std::string& password) {
  // Checked first so that a refused request costs no derivation, and again
  // below, with the change serialised, before anything is written.
  if (Status absent = adminAbsent(); !absent.ok()) return absent;
  std::optional<std::string> code = NewRecoveryCode();
  std::optional<std::string> recovery_salt = randHex(internal::kSaltBytes);
  std::optional<std::string> account_salt = randHex(internal::kSaltBytes);
  if (!code || !recovery_salt || !account_salt) return Status::Named(ErrRandomFailed);
  // Derived before any lock is taken: sessions are looked up, and accounts
  // changed, while the slow derivation runs.
  const std::string account_hash = derive(password, *account_salt);
  const std::string recovery_hash = derive(*code, *recovery_salt);

  std::lock_guard<std::mutex> change(changes_mu_);
  if (Status absent = adminAbsent(); !absent.ok()) return absent;
  Status status = records_.InsertAdmin(user, {*account_salt, account_hash}, kRoleAdmin,
                                       {*recovery_salt, recovery_hash});
  if (!status.ok()) return status;
  return std::move(*code);
}

Status Manager::AddUser(const std::string& user, const std::string& password,
                        const std::string& role) {
  if (!isAssistantRole(role)) return Status::Named(ErrInvalidRole);
  if (password.empty()) return Status::Named(ErrEmptyPassword);
  if (Status absent = userAbsent(user); !absent.ok()) return absent;
  std::optional<std::string> salt = randHex(internal::kSaltBytes);
  if (!salt) return Status::Named(ErrRandomFailed);
  const std::string hash = derive(password, *salt);  // no lock held: see CreateAdmin
  std::lock_guard<std::mutex> change(changes_mu_);
  if (Status absent = userAbsent(user); !absent.ok()) return absent;
  return records_.Insert(user, {*salt, hash}, role);
}

std::optional<std::vector<UserInfo>> Manager::ListUsers() {
  std::optional<std::vector<store::AccountName>> names = records_.ListWithoutRole(kRoleAdmin);
  if (!names) return std::nullopt;
  std::vector<UserInfo> users;
  for (store::AccountName& name : *names) {
    users.push_back(UserInfo{std::move(name.user), std::move(name.role)});
  }
  return users;
}

Status Manager::DeleteUser(const std::string& user) {
  std::lock_guard<std::mutex> change(changes_mu_);
  Result<bool> deleted = records_.DeleteUnlessRole(user, kRoleAdmin);
  if (!deleted.ok()) return deleted.status();
  if (!deleted.value()) return Status::Ok();
  endSessionsWhere([&](const SessionEntry& session) { return session.user == user; });
  return Status::Ok();
}

LoginResult Manager::Login(const std::string& user, const std::string& password, SessionKind kind) {
  for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
    const uint64_t epoch = credentials_epoch_.load();
    std::optional<store::AccountRecord> account = records_.Find(user);
    if (!account) {
      verify(password, kStandInSalt, kStandInHash);
      return {};
    }
    if (!verify(password, account->secret.salt, account->secret.hash)) return {};

    std::lock_guard<std::mutex> lock(mu_);
    if (credentials_epoch_.load() != epoch) continue;  // checked against outdated credentials
    std::optional<std::string> token = randHex(internal::kTokenBytes);
    if (!token) return refusedFor(Status::Named(ErrRandomFailed));
    if (sessions_.size() >= options_.max_sessions) endLongestIdleSession();
    sessions_[*token] = SessionEntry{user, account->role, ++uses_, kind};
    return LoginResult{*token, account->role, true, Status::Ok()};
  }
  return {};
}

Manager::SessionEntry* Manager::lookup(const std::string& token, SessionKind via) {
  auto found = sessions_.find(token);
  if (found == sessions_.end() || found->second.kind != via) return nullptr;
  return &found->second;
}

std::optional<std::string> Manager::Session(const std::string& token, SessionKind via) {
  std::lock_guard<std::mutex> lock(mu_);
  SessionEntry* session = lookup(token, via);
  if (session == nullptr) return std::nullopt;
  session->last_use = ++uses_;
  return session->role;
}

std::optional<std::string> Manager::SessionUser(const std::string& token, SessionKind via) {
  std::lock_guard<std::mutex> lock(mu_);
  SessionEntry* session = lookup(token, via);
  if (session == nullptr) return std::nullopt;
  return session->user;
}

void Manager::Logout(const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  sessions_.erase(token);
}

Status Manager::Recover(const std::string& code, const std::string& new_password) {
  if (new_password.empty()) return Status::Named(ErrEmptyPassword);
  std::optional<store::StoredSecret> recovery = records_.RecoverySecret();
  if (!recovery) return Status::Named(ErrNoAdmin);
  // The recovery data is written once, with the administrator, and never
  // changes: what was read here still holds when the password is reset.
  if (!verify(code, recovery->salt, recovery->hash)) return Status::Named(ErrWrongCode);
  std::optional<std::string> salt = randHex(internal::kSaltBytes);
  if (!salt) return Status::Named(ErrRandomFailed);
  const std::string hash = derive(new_password, *salt);  // no lock held: see CreateAdmin
  {
    std::lock_guard<std::mutex> change(changes_mu_);
    Status status = records_.ReplaceSecretOfRole(kRoleAdmin, {*salt, hash});
    if (!status.ok()) return status;
  }
  endSessionsWhere([](const SessionEntry& session) { return session.role == kRoleAdmin; });
  return Status::Ok();
}

}  // namespace pelmora::auth
