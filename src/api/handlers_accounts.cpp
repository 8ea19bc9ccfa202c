// Account and session endpoints: first administrator, sign-in and sign-out,
// recovery, and the administrator's management of assistants.
#include "api/api.h"
#include "api/internal.h"
#include "api/records_json.h"
#include "http/peer.h"

namespace pelmora::api {
namespace {

using internal::decodeBody;
using internal::kBadData;
using internal::kMethodNotAllowed;

// Handlers here turn a request body into calls on the account manager, and the manager's Status
// into an HTTP code and message. Sign-in and recovery are guesses, so both pass through one shared
// throttle: guessAllowed runs before the password or code is tried, guessSucceeded after it proved
// right, with the same target and time. A sign-in ends in a cookie or, when the request came
// sealed, in a session held by a channel; sign-out ends either kind.
constexpr std::string_view kCredentialsRequired = "usuario y clave requeridos";
constexpr std::string_view kWrongCredentials = "usuario o clave incorrectos";
constexpr std::string_view kNoSession = "sin sesión";
constexpr std::string_view kTooManyGuesses =
    "demasiados intentos fallidos desde este equipo; espera unos minutos y vuelve a intentarlo";
// The first administrator would otherwise go to whoever on the network
// reaches a fresh installation before the teacher does.
constexpr std::string_view kAdminOnlyHere =
    "la cuenta de administrador se crea en el computador donde corre Pelmora";

// What a guess tries to find out, for the throttle: one user's password, or
// the recovery code, which has no user.
constexpr std::string_view kRecoveryTarget = "recovery";
// The prefix keeps sign-in targets apart from the recovery one: a user named "recovery" is
// throttled as "sign-in:recovery", not as "recovery".
constexpr std::string_view kSignInTarget = "sign-in:";

struct Credentials {
  std::string user;
  std::string password;
};

// Gives nullopt only when the body cannot be decoded. Empty texts pass, so handleAccount tests for
// them itself, while handleLogin leaves them to Login.
std::optional<Credentials> decodeCredentials(const Request& request) {
  Credentials credentials;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    credentials.user = fields.Text("user");
    credentials.password = fields.Text("password");
  });
  if (!ok) return std::nullopt;
  return credentials;
}

// A failing random source is the server's fault, not the request's: it gets
// 500 wherever the account manager's other refusals get `usual`.
int accountRefusalStatus(const Status& status, int usual) {
  return status.Is(auth::ErrRandomFailed) ? 500 : usual;
}

void setSessionCookie(Response& response, const std::string& token) {
  // HttpOnly hides the token from page scripts. With no Max-Age or Expires, the browser keeps the
  // cookie only for its own session.
  response.AddHeader(
      "Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax");
}

void clearSessionCookie(Response& response) {
  // Max-Age=0 makes the browser drop the cookie at once. The name and Path must match those in
  // setSessionCookie, or the browser would take this for a different cookie and keep the old one.
  response.AddHeader("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0");
}

}  // namespace

void Api::handleAccount(const Request& request, Response& response) {
  // Answered before the loopback check, so a page on any device can learn whether an administrator
  // exists; only creating one is bound to this computer.
  if (internal::isGet(request)) {
    return writeJSON(response, 200, Assembled({{"hasAdmin", auth_->HasAdmin()}}));
  }
  if (!internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  if (!http::IsLoopback(http::RemoteHost(request.remote_addr))) {
    return writeError(response, 403, kAdminOnlyHere);
  }
  std::optional<Credentials> credentials = decodeCredentials(request);
  if (!credentials || credentials->user.empty() || credentials->password.empty()) {
    return writeError(response, 400, kCredentialsRequired);
  }
  // On success the value is the recovery code, which goes back in this reply. A refusal is a 409,
  // except for a failed random source.
  Result<std::string> code = auth_->CreateAdmin(credentials->user, credentials->password);
  if (!code.ok())
    return writeError(response, accountRefusalStatus(code.status(), 409), code.status().message());
  writeJSON(response, 200, Assembled({{"recoveryCode", code.value()}}));
}

// On false the 429 reply is already written, so the caller must return without touching the
// response. Loopback requests skip the throttle altogether.
bool Api::guessAllowed(const Request& request, std::string_view target,
                       Throttle::Clock::time_point attempted, Response& response) {
  std::string address = http::RemoteHost(request.remote_addr);
  if (http::IsLoopback(address)) return true;
  std::chrono::seconds wait =
      guesses_.Attempt(address, http::NetworkKey(address), target, attempted);
  if (wait.count() == 0) return true;
  writeError(response, 429, kTooManyGuesses);
  // The wait goes out in whole seconds: 90 left gives "Retry-After: 90".
  response.SetHeader("Retry-After", std::to_string(wait.count()));
  return false;
}

// Takes the same target and time that guessAllowed was given, so that the throttle can match the
// success to its attempt. Loopback is skipped here too, since no attempt was recorded for it.
void Api::guessSucceeded(const Request& request, std::string_view target,
                         Throttle::Clock::time_point attempted) {
  std::string address = http::RemoteHost(request.remote_addr);
  if (!http::IsLoopback(address)) {
    guesses_.Succeeded(address, http::NetworkKey(address), target, attempted);
  }
}

void Api::handleLogin(const Request& request, Response& response) {
  std::optional<Credentials> credentials = decodeCredentials(request);
  if (!credentials) return writeError(response, 400, kBadData);
  // Built from the name as sent, whether or not such a user exists: "ana" gives "sign-in:ana".
  const std::string target = std::string(kSignInTarget) + credentials->user;
  const Throttle::Clock::time_point attempted = options_.clock();
  // Must come before Login, so that a throttled guess never gets its password tested.
  if (!guessAllowed(request, target, attempted, response)) return;
  // Signed in sealed, the session is bound to the device's new channel and
  // never to a cookie, which the network would show to anyone.
  const Proof proof = proofs_.Of(request);
  const bool sealed = proof.sealed != nullptr;
  auth::LoginResult login =
      auth_->Login(credentials->user, credentials->password,
                   sealed ? auth::SessionKind::kChannel : auth::SessionKind::kCookie);
  // A failed login with a failed status is the server's trouble, hence 500. One with an ok status
  // is a plain mismatch, and its 401 does not say whether the user or the password was wrong.
  if (!login.ok && !login.status.ok()) return writeError(response, 500, login.status.message());
  if (!login.ok) return writeError(response, 401, kWrongCredentials);
  guessSucceeded(request, target, attempted);
  if (!sealed) {
    setSessionCookie(response, login.token);
  } else if (auth::ChannelOwner owner{login.token, "", ""};
             !openChannel(*proof.sealed, std::move(owner), response)) {
    // The session already exists by now. Without this it would outlive the failed reply, under a
    // token the device never received.
    auth_->Logout(login.token);
    return writeError(response, 500, auth::ErrRandomFailed.text);
  }
  writeJSON(response, 200, Assembled({{"role", login.role}}));
}

void Api::handleLogout(const Request& request, Response& response) {
  if (std::optional<SessionRef> session = sessionOf(request)) {
    auth_->Logout(session->token);
    // A session reached through a channel has that channel state to end as well; a cookie session
    // has none.
    if (session->via == auth::SessionKind::kChannel) channels_->CloseSession(session->token);
  }
  // Runs with or without a session, so signing out twice, or with a stale cookie, still succeeds
  // and leaves the browser clean.
  clearSessionCookie(response);
  internal::writeOk(response);
}

void Api::handleSession(const Request& request, Response& response) {
  std::optional<std::string> found = role(request);
  if (!found) return writeError(response, 401, kNoSession);
  writeJSON(response, 200, Assembled({{"role", *found}}));
}

void Api::handleRecover(const Request& request, Response& response) {
  std::string code, new_password;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    code = fields.Text("code");
    new_password = fields.Text("newPassword");
  });
  if (!ok) return writeError(response, 400, kBadData);
  // Checked ahead of the throttle, so that a forgotten password field does not count as a guess at
  // the code.
  if (new_password.empty()) {
    return writeError(response, 400, auth::ErrEmptyPassword.text);
  }
  const Throttle::Clock::time_point attempted = options_.clock();
  if (!guessAllowed(request, kRecoveryTarget, attempted, response)) return;
  Status status = auth_->Recover(code, new_password);
  // A wrong code and the manager's other refusals give 400. Returning here leaves the attempt
  // standing in the throttle.
  if (!status.ok())
    return writeError(response, accountRefusalStatus(status, 400), status.message());
  guessSucceeded(request, kRecoveryTarget, attempted);
  internal::writeOk(response);
}

void Api::handleUsers(const Request& request, Response& response) {
  if (internal::isGet(request)) {
    std::optional<std::vector<auth::UserInfo>> users = auth_->ListUsers();
    // When the manager gives no list, "users" is sent as null, still with 200.
    ordered_json list = users ? RecordList(*users) : ordered_json(nullptr);
    return writeJSON(response, 200, Assembled({{"users", std::move(list)}}));
  }
  if (internal::isDelete(request)) return deleteUser(request, response);
  addUser(request, response);
}

void Api::deleteUser(const Request& request, Response& response) {
  std::string user;
  // A body that cannot be decoded names nobody; deleting nobody succeeds.
  decodeBody(request, [&](election::FieldReader& fields) { user = fields.Text("user"); });
  Status status = auth_->DeleteUser(user);
  if (!status.ok()) return writeError(response, 400, status.message());
  internal::writeOk(response);
}

void Api::addUser(const Request& request, Response& response) {
  std::string user, password, role;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    user = fields.Text("user");
    password = fields.Text("password");
    role = fields.Text("role");
  });
  if (!ok) return writeError(response, 400, kBadData);
  // The three texts go on as sent; whether the name, password and role are acceptable is for
  // AddUser to decide, and its message reaches the administrator.
  Status status = auth_->AddUser(user, password, role);
  if (!status.ok())
    return writeError(response, accountRefusalStatus(status, 400), status.message());
  internal::writeOk(response);
}

}  // namespace pelmora::api
