// Account and session endpoints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "auth/broken_random.h"

namespace pelmora::api::testing {
namespace {

// Keeps header order and repeated entries, so tests can check how many cookies a reply sets as
// well as their text.
std::vector<std::string> SetCookies(const Reply& reply) {
  std::vector<std::string> cookies;
  for (const auto& [name, value] : reply.raw.headers) {
    if (name == "Set-Cookie") cookies.push_back(value);
  }
  return cookies;
}

class FreshInstallTest : public ApiTest {
 protected:
  // Starts the fixture without accounts, which the tests of first-time account creation depend on.
  bool WithAccounts() const override { return false; }
};

TEST_F(FreshInstallTest, TheFirstAdministratorIsCreatedOnceAndOnlyFromThisComputer) {
  EXPECT_EQ(Call("GET", "/api/account").body, "{\"hasAdmin\":false}\n");

  // From another device of the network, even with a good body.
  const char* body = R"({"User":"profe","Password":"secreta"})";
  // Covers a LAN device, a link-local IPv6 address with a zone and a global IPv6 address, so that
  // bracketed forms aren't mistaken for the local machine.
  for (const char* remote : {kLanDevice, "[fe80::1%eth0]:5000", "[2001:db8::1]:80"}) {
    Reply refused = Call("POST", "/api/account", body, Who::kNobody, remote);
    EXPECT_EQ(refused.status, 403) << remote;
    EXPECT_EQ(refused.error(),
              "la cuenta de administrador se crea en el computador donde corre Pelmora");
  }
  EXPECT_FALSE(auth_->HasAdmin());

  // The body is the one refused above, so only the sender's address can explain the different
  // answer. Its capitalised keys also show that "User" and "Password" are accepted like their
  // lowercase forms.
  Reply created = Call("POST", "/api/account", body, Who::kNobody, "[::1]:5000");
  ASSERT_EQ(created.status, 200) << created.body;
  ASSERT_TRUE(created.value.contains("recoveryCode"));
  EXPECT_EQ(created.value.size(), 1u);
  EXPECT_EQ(Call("GET", "/api/account").body, "{\"hasAdmin\":true}\n");

  // A different user name is sent, so the conflict comes from an administrator existing at all,
  // not from a repeated name. The sign-in below then shows that the first account kept its
  // password.
  Reply again =
      Call("POST", "/api/account", R"({"user":"otro","password":"x"})", Who::kNobody, kLoopback);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error(), "ya existe una cuenta de administrador");
  EXPECT_TRUE(auth_->Login("profe", "secreta").ok);
}

TEST_F(FreshInstallTest, AccountRefusesBadBodiesAndMethods) {
  // Sent from loopback, because another address would be refused with 403 before these answers
  // could be seen. Unreadable JSON, wrong types and missing fields all share one message.
  ExpectStatuses("/api/account",
                 {
                     {"POST", "", 400, "usuario y clave requeridos"},
                     {"POST", "null", 400, "usuario y clave requeridos"},
                     {"POST", R"({"user":"profe"})", 400, "usuario y clave requeridos"},
                     {"POST", R"({"user":"","password":"x"})", 400, "usuario y clave requeridos"},
                     {"POST", R"({"user":1,"password":"x"})", 400, "usuario y clave requeridos"},
                     {"POST", R"(["profe","x"])", 400, "usuario y clave requeridos"},
                     {"PUT", R"({"user":"profe","password":"x"})", 405, "método no permitido"},
                     {"DELETE", "", 405, "método no permitido"},
                 },
                 Who::kNobody, kLoopback);
  EXPECT_FALSE(auth_->HasAdmin());
}

using AccountsTest = ApiTest;

TEST_F(AccountsTest, SignInSetsTheSessionCookieAndSignOutClearsIt) {
  Reply login = Call("POST", "/api/login", R"({"user":"ana","password":"clave-asistente"})");
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.body, "{\"role\":\"operador\"}\n");
  std::vector<std::string> cookies = SetCookies(login);
  ASSERT_EQ(cookies.size(), 1u);
  // The prefix "sesion=" is 7 characters long and the token 48. Rebuilding the full cookie from
  // this slice also pins the length: a shorter or longer token would make the comparison below
  // fail.
  std::string token = cookies[0].substr(7, 48);
  EXPECT_EQ(cookies[0], "sesion=" + token + "; Path=/; HttpOnly; SameSite=Lax");

  // Built by hand so that the session rests on the cookie just received, not on one the fixture
  // keeps.
  Request session;
  session.method = "POST";  // any method reads the session
  session.path = "/api/session";
  session.remote_addr = kLanDevice;
  session.headers = {{"Cookie", "sesion=" + token}};
  EXPECT_EQ(Send(session).body, "{\"role\":\"operador\"}\n");

  Request logout = session;
  logout.path = "/api/logout";
  Reply out = Send(logout);
  EXPECT_EQ(out.body, "{\"status\":\"ok\"}\n");
  EXPECT_EQ(SetCookies(out), std::vector<std::string>{"sesion=; Path=/; Max-Age=0"});

  // Sends the old cookie again: sign-out must end the session on the server, not merely ask the
  // browser to drop its copy.
  Reply after = Send(session);
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.error(), "sin sesión");

  // Without any cookie, sign-out still answers ok and clears the cookie.
  Reply anonymous = Call("GET", "/api/logout");
  EXPECT_EQ(anonymous.status, 200);
  EXPECT_EQ(SetCookies(anonymous), std::vector<std::string>{"sesion=; Path=/; Max-Age=0"});
}

TEST_F(AccountsTest, LoginAndRecoverAnswerTheirStatuses) {
  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* error;
  };
  // Unreadable JSON or a wrong type gives 400, while "null" parses and counts as empty
  // credentials, hence 401. An unknown user gets the same answer as a wrong password, so the reply
  // doesn't reveal which names exist.
  const Case cases[] = {
      {"/api/login", "", 400, "datos inválidos"},
      {"/api/login", "{\"user\":", 400, "datos inválidos"},
      {"/api/login", R"({"user":["profe"],"password":"x"})", 400, "datos inválidos"},
      {"/api/login", "null", 401, "usuario o clave incorrectos"},
      {"/api/login", R"({"user":"profe","password":"mala"})", 401, "usuario o clave incorrectos"},
      {"/api/login", R"({"user":"nadie","password":"clave-del-profe"})", 401,
       "usuario o clave incorrectos"},
      {"/api/recover", "", 400, "datos inválidos"},
      {"/api/recover", R"({"code":7,"newPassword":"x"})", 400, "datos inválidos"},
      {"/api/recover", R"({"code":"AAAA-BBBB-CCCC","newPassword":"x"})", 400,
       "clave maestra incorrecta"},
      {"/api/session", "", 401, "sin sesión"},
  };
  for (const Case& c : cases) {
    Reply reply = Call("POST", c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(reply.error(), c.error) << c.path << " " << c.body;
    EXPECT_TRUE(SetCookies(reply).empty() || std::string(c.path) == "/api/logout");
  }
}

constexpr const char* kThrottled =
    "demasiados intentos fallidos desde este equipo; espera unos minutos y vuelve a intentarlo";

TEST_F(AccountsTest, PasswordGuessesFromOneAddressAreThrottledButNotFromThisComputer) {
  const std::string wrong = R"({"user":"profe","password":"mala"})";
  const std::string right = R"({"user":"profe","password":"clave-del-profe"})";
  const std::string wrong_code = R"({"code":"AAAA-BBBB-CCCC","newPassword":"x"})";
  // Sign-ins at one user and recoveries each have their own count per address.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Call("POST", "/api/login", wrong).status, 401) << i;
  // These still answer 400 although the same address has just used up its five sign-in failures,
  // which shows that the two counts are separate.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Call("POST", "/api/recover", wrong_code).status, 400) << i;
  for (const std::string path : {"/api/login", "/api/recover"}) {
    // The sign-in uses the correct password, so a throttled address is refused whatever it sends
    // and learns nothing about the guess.
    Reply refused = Call("POST", path, path == "/api/login" ? right : wrong_code);
    EXPECT_EQ(refused.status, 429) << path;
    EXPECT_EQ(refused.error(), kThrottled);
    EXPECT_THAT(refused.raw.headers,
                ::testing::Contains(std::pair<std::string, std::string>("Retry-After", "60")));
    EXPECT_TRUE(SetCookies(refused).empty());
  }
  // Another device, and the computer itself, are not held up.
  EXPECT_EQ(Call("POST", "/api/login", right, Who::kNobody, "10.0.0.99:4000").status, 200);
  // Ten failures, twice what another address is allowed, must still leave the local machine able
  // to sign in.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Call("POST", "/api/login", wrong, Who::kNobody, kLoopback).status, 401);
  }
  EXPECT_EQ(Call("POST", "/api/login", right, Who::kNobody, kLoopback).status, 200);

  // After the wait, one more try; a success then starts the address afresh.
  now_ += std::chrono::seconds(60);
  // The clock has moved by the 60 seconds announced in Retry-After. Without the reset on success,
  // the first wrong guess below would already get 429; instead five are answered before the sixth
  // is refused.
  EXPECT_EQ(Call("POST", "/api/login", right).status, 200);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Call("POST", "/api/login", wrong).status, 401) << i;
  EXPECT_EQ(Call("POST", "/api/login", wrong).status, 429);
}

TEST_F(AccountsTest, ASignInForgivesOnlyTheFailuresAtItsOwnUser) {
  const std::string wrong = R"({"user":"profe","password":"mala"})";
  const std::string juror = R"({"user":"juan","password":"clave-asistente"})";
  // Four failures here and one after juan's sign-in make five for profe, so the next try is
  // refused. Had juan's success cleared them, the count would stand at one and the correct
  // password would work.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Call("POST", "/api/login", wrong).status, 401);
  EXPECT_EQ(Call("POST", "/api/login", juror).status, 200);
  EXPECT_EQ(Call("POST", "/api/login", wrong).status, 401);
  Reply refused = Call("POST", "/api/login", R"({"user":"profe","password":"clave-del-profe"})");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.error(), kThrottled);
}

// A whole school may share one IPv6 /64, and the link-local addresses of one
// interface: one student who used up the guesses of an address leaves every
// other address of the network, and the same address on another link, free.
TEST_F(AccountsTest, GuessesAtManyNamesAreBoundedPerAddressAndNeverShutOutItsNeighbours) {
  const std::string juror = R"({"user":"juan","password":"clave-asistente"})";
  // Each pair holds the address that uses up its guesses and a neighbour: the first two share a
  // /64 prefix, the other two the interface wlan0.
  const std::pair<std::string, std::string> neighbours[] = {
      {"[2001:db8:1:2::10]:4000", "[2001:db8:1:2:aaaa::7]:4001"},
      {"[fe80::1%wlan0]:4002", "[fe80::2%wlan0]:4003"}};
  for (const auto& [student, neighbour] : neighbours) {
    // Five names with four failures each make 20 for the address, while every name stays below its
    // own limit of five. The 429 that follows therefore comes from the address total, and it hits
    // juan, who had no failures from there.
    for (int name = 0; name < 5; ++name) {
      const std::string body = R"({"user":"u)" + std::to_string(name) + R"(","password":"x"})";
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Call("POST", "/api/login", body, Who::kNobody, student).status, 401)
            << student << " " << name << " " << i;
      }
    }
    EXPECT_EQ(Call("POST", "/api/login", juror, Who::kNobody, student).status, 429) << student;
    EXPECT_EQ(Call("POST", "/api/login", juror, Who::kNobody, neighbour).status, 200) << neighbour;
  }
  // fe80::1 was used up on wlan0 only; the zone is part of what identifies an address, so eth0
  // starts with a clean count.
  EXPECT_EQ(Call("POST", "/api/login", juror, Who::kNobody, "[fe80::1%eth0]:4000").status, 200)
      << "the same address on another link";
  // A laptop that takes a new address for each guess at one password gets
  // four times one address's guesses at it, then none from its network.
  const std::string wrong = R"({"user":"profe","password":"mala"})";
  int guesses = 0;
  // Each request comes from a new address in the same /64, so no single address reaches a limit.
  // The break skips the increment, so guesses counts just the 401 answers: 4 * 5 = 20, with the
  // 21st request refused. The earlier failures were at other names and don't count towards profe.
  for (int address = 100; address < 200; ++address, ++guesses) {
    const std::string from = "[2001:db8:1:2::" + std::to_string(address) + "]:4000";
    if (Call("POST", "/api/login", wrong, Who::kNobody, from).status != 401) break;
  }
  EXPECT_EQ(guesses, 20);
}

TEST_F(AccountsTest, NewPasswordsMustNotBeEmpty) {
  ExpectStatuses(
      "/api/users",
      {{"POST", R"({"user":"zoe","password":"","role":"jurado"})", 400,
        "la clave no puede estar vacía"},
       {"POST", R"({"user":"zoe","role":"operador"})", 400, "la clave no puede estar vacía"}},
      Who::kAdmin);
  // The recovery code is the valid one, so the empty or missing password is the only ground for
  // refusal.
  ExpectStatuses(
      "/api/recover",
      {{"POST", R"({"code":")" + recovery_code_ + R"(","newPassword":""})", 400,
        "la clave no puede estar vacía"},
       {"POST", R"({"code":")" + recovery_code_ + R"("})", 400, "la clave no puede estar vacía"}},
      Who::kNobody);
  // The refusals must leave nothing behind: still two assistants, and the administrator's old
  // password still works.
  EXPECT_EQ(Call("GET", "/api/users", "", Who::kAdmin).value["users"].size(), 2u);
  EXPECT_EQ(Call("POST", "/api/login", R"({"user":"profe","password":"clave-del-profe"})").status,
            200);
}

TEST_F(AccountsTest, AFailingRandomSourceIsAServerErrorAndOpensNoSession) {
  // The administrator's session has to exist before the random source breaks, since the user
  // request further down needs it and no new session could be opened by then.
  ASSERT_EQ(Call("GET", "/api/session", "", Who::kAdmin).status, 200);  // signed in before
  testing_support::BrokenRandomSource broken;
  Reply login = Call("POST", "/api/login", R"({"user":"profe","password":"clave-del-profe"})");
  EXPECT_EQ(login.status, 500);
  EXPECT_EQ(login.error(), auth::ErrRandomFailed.text);
  EXPECT_TRUE(SetCookies(login).empty());
  // A 500 rather than 401 shows that the existing session is still accepted and that the failure
  // lies in adding the user.
  Reply add =
      Call("POST", "/api/users", R"({"user":"eva","password":"x","role":"jurado"})", Who::kAdmin);
  EXPECT_EQ(add.status, 500);
}

TEST_F(AccountsTest, RecoverReplacesTheAdministratorsPassword) {
  // Mixes "Code" with "newPassword" to show that the case of a key's first letter doesn't matter
  // here either.
  Reply reply = Call("POST", "/api/recover",
                     R"({"Code":")" + recovery_code_ + R"(","newPassword":"nueva-clave"})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, "{\"status\":\"ok\"}\n");
  // Recovery doesn't sign anyone in; the new password has to be used in a separate sign-in.
  EXPECT_TRUE(SetCookies(reply).empty());
  Reply login = Call("POST", "/api/login", R"({"user":"profe","password":"nueva-clave"})");
  EXPECT_EQ(login.status, 200);
}

TEST_F(AccountsTest, TheAdministratorManagesAssistants) {
  // The list holds assistants only: the administrator profe has an account but doesn't appear.
  EXPECT_EQ(Call("GET", "/api/users", "", Who::kAdmin).body,
            R"({"users":[{"user":"ana","role":"operador"},{"user":"juan","role":"jurado"}]})"
            "\n");
  // Any method but GET and DELETE adds.
  Reply put =
      Call("PUT", "/api/users", R"({"user":"beto","password":"x","role":"jurado"})", Who::kAdmin);
  EXPECT_EQ(put.body, "{\"status\":\"ok\"}\n");

  // Order matters: beto is a duplicate only because the PUT above added him. DELETE answers 200
  // even for an unreadable body, an unknown name or the administrator's own, and removes nothing
  // in those cases, as the checks below confirm.
  ExpectStatuses(
      "/api/users",
      {
          {"POST", R"({"user":"zoe","password":"x","role":"admin"})", 400, "rol inválido"},
          {"POST", R"({"user":"beto","password":"y","role":"operador"})", 400,
           "ese usuario ya existe"},
          {"POST", "{", 400, "datos inválidos"},
          {"POST", R"({"user":"zoe","password":"x","role":true})", 400, "datos inválidos"},
          {"DELETE", "", 200, ""},
          {"DELETE", "{]", 200, ""},
          {"DELETE", R"({"user":"nadie"})", 200, ""},
          {"DELETE", R"({"user":"profe"})", 200, ""},
      },
      Who::kAdmin);
  EXPECT_TRUE(auth_->HasAdmin());

  EXPECT_EQ(Call("DELETE", "/api/users", R"({"user":"beto"})", Who::kAdmin).status, 200);
  // Back to ana and juan: beto is gone and none of the refused requests added zoe.
  EXPECT_EQ(Call("GET", "/api/users", "", Who::kAdmin).value["users"].size(), 2u);
}

TEST_F(AccountsTest, DeletingAnAssistantEndsItsSession) {
  // Signs juan in first, so that there is a live session for the deletion to end.
  Token(Who::kJuror);
  EXPECT_EQ(Call("GET", "/api/session", "", Who::kJuror).status, 200);
  EXPECT_EQ(Call("DELETE", "/api/users", R"({"user":"juan"})", Who::kAdmin).status, 200);
  // The session must end along with the account, or a removed assistant could go on working with
  // the old cookie.
  EXPECT_EQ(Call("GET", "/api/session", "", Who::kJuror).status, 401);
}

}  // namespace
}  // namespace pelmora::api::testing
