// Access control: the guards of every route.
#include <gtest/gtest.h>

#include "api/api.h"
#include "api/api_fixture.h"
#include "http/json_writer.h"

namespace pelmora::api::testing {
namespace {

using GuardTest = ApiTest;

// One route per guard, with a method its handler serves.
struct GuardCase {
  // A method the handler does not serve would still test the guard where the guard runs first, as
  // the rows of /api/open show.
  const char* method;
  const char* path;
  Who who;
  const char* remote;
  int status;  // 0: let through to the handler (whatever it answers)
  // Compared only when status is not 0.
  const char* error;
};

// No photo needs to exist under this path: its rows check only whether the guard lets the request
// through, and a 404 from the handler counts as that.
constexpr const char* kSomePhoto =
    "/api/fotos/0000000000000000000000000000000000000000000000000000000000000000";
constexpr const char* kNoStation = "este dispositivo no está habilitado como puesto de votación";

// The database holds the three accounts and no enabled station, so a LAN device without a session
// has nothing that could admit it. Several refused rows come from loopback on purpose: being this
// computer makes a device a station, but never replaces a session or a role.
TEST_F(GuardTest, EachGuardRefusesWithItsStatusAndText) {
  // For /api/open the guard comes before the method: GET gives 401 without a session and 405 only
  // to an operator. Remote addresses that cannot be split into host and port are refused like an
  // unknown device, and an IPv4 loopback written as IPv6 is admitted like the plain one.
  const GuardCase cases[] = {
      // requireSession
      {"GET", "/api/participation", Who::kNobody, kLoopback, 401, "inicia sesión"},
      {"GET", "/api/participation", Who::kJuror, kLanDevice, 0, ""},
      // requireOperator: 401 before the role, 403 for a juror
      {"GET", "/api/stations", Who::kNobody, kLoopback, 401, "inicia sesión"},
      {"GET", "/api/stations", Who::kJuror, kLanDevice, 403, "no tienes permiso para esta acción"},
      {"GET", "/api/stations", Who::kOperator, kLanDevice, 0, ""},
      {"GET", "/api/open", Who::kNobody, kLanDevice, 401, "inicia sesión"},
      {"GET", "/api/open", Who::kOperator, kLanDevice, 405, "método no permitido"},
      // requireAdmin
      {"GET", "/api/users", Who::kNobody, kLoopback, 401, "inicia sesión"},
      {"GET", "/api/users", Who::kOperator, kLoopback, 403,
       "solo el administrador puede hacer esto"},
      {"GET", "/api/backup", Who::kJuror, kLoopback, 403, "solo el administrador puede hacer esto"},
      {"GET", "/api/users", Who::kAdmin, kLanDevice, 0, ""},
      // requireStation: sessions, loopback, else the store
      {"GET", "/api/ballot", Who::kNobody, kLanDevice, 403, kNoStation},
      {"GET", "/api/ballot", Who::kNobody, "[fe80::1%eth0]:5000", 403, kNoStation},
      {"GET", "/api/ballot", Who::kNobody, "garbage", 403, kNoStation},
      {"POST", "/api/vote", Who::kNobody, kLanDevice, 403, kNoStation},
      {"GET", "/api/ballot", Who::kNobody, kLoopback, 0, ""},
      {"GET", "/api/ballot", Who::kNobody, "[::1]:5000", 0, ""},
      {"GET", "/api/ballot", Who::kNobody, "[::ffff:127.0.0.1]:5000", 0, ""},
      {"GET", "/api/ballot", Who::kAdmin, kLanDevice, 0, ""},
      {"GET", "/api/ballot", Who::kOperator, kLanDevice, 0, ""},
      // A juror watches: the session makes no device a station.
      {"GET", "/api/ballot", Who::kJuror, kLanDevice, 403, kNoStation},
      {"POST", "/api/vote", Who::kJuror, kLanDevice, 403, kNoStation},
      // The jury's table needs the roll on the juror's own phone.
      {"GET", "/api/roll", Who::kJuror, kLanDevice, 0, ""},
      {"GET", "/api/roll", Who::kNobody, kLanDevice, 403, kNoStation},
      {"GET", "/api/ballot", Who::kJuror, kLoopback, 0, ""},
      // requireStationOrSession: a juror's panel shows the photos anywhere.
      {"GET", kSomePhoto, Who::kJuror, kLanDevice, 0, ""},
      {"GET", kSomePhoto, Who::kOperator, kLanDevice, 0, ""},
      {"GET", kSomePhoto, Who::kNobody, kLoopback, 0, ""},
      {"GET", kSomePhoto, Who::kNobody, kLanDevice, 403, kNoStation},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " from " + c.remote);
    Reply reply = Call(c.method, c.path, "", c.who, c.remote);
    // There is no election in this test, so a handler may well answer with an error of its own.
    // Only 401 and 403 would mean that a guard stopped the request.
    if (c.status == 0) {
      EXPECT_NE(reply.status, 401);
      EXPECT_NE(reply.status, 403);
    } else {
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.error(), c.error);
    }
  }
}

TEST_F(GuardTest, ADeadTokenIsNoSessionEvenWhereTheRoleWouldMatter) {
  Request request;
  request.method = "GET";
  request.path = "/api/users";
  request.remote_addr = kLoopback;
  // No login handed out this token. The answer has to be 401 and not 403, because an unknown token
  // leaves the caller without a session and there is no role to judge.
  request.headers = {{"Cookie", "sesion=" + std::string(48, 'a')}};
  Reply reply = Send(request);
  EXPECT_EQ(reply.status, 401);
  EXPECT_EQ(reply.error(), "inicia sesión");
}

TEST_F(GuardTest, OnlyTheFirstSesionCookieCounts) {
  Request request;
  request.method = "GET";
  request.path = "/api/users";
  request.remote_addr = kLanDevice;
  // The operator's cookie comes first and the administrator's second. The 403 proves that the
  // first was used, since the second would have given 200.
  request.headers = {{"Cookie", "sesion=" + Token(Who::kOperator)},
                     {"Cookie", "sesion=" + Token(Who::kAdmin)}};
  EXPECT_EQ(Send(request).status, 403);
  // The same rule inside a single header: the valid token leads and the dead one after it is not
  // looked at.
  request.headers = {{"Cookie", "sesion=" + Token(Who::kAdmin) + "; sesion=dead"}};
  EXPECT_EQ(Send(request).status, 200);
}

TEST_F(GuardTest, AStationIsKnownByItsOwnAddressOnly) {
  SetUpElection();
  // The station is stored by host alone, while requests arrive with a port. Port 41000 is
  // therefore left out of the match, and another port of the same host would do as well.
  ASSERT_TRUE(store_->EnableStation(kLanHost, "Aula 3").ok());
  EXPECT_EQ(Call("GET", "/api/ballot", "", Who::kNobody, kLanDevice).status, 200);
  // The same device after its lease changed.
  EXPECT_EQ(Call("GET", "/api/ballot", "", Who::kNobody, "192.168.1.51:41000").status, 403);

  // A proxy that names a station in a forwarding header is not that station.
  Request request;
  // The remote address of the connection is .99, which is not enabled. The three headers all name
  // the enabled .50 and must not change the outcome.
  request.method = "GET";
  request.path = "/api/ballot";
  request.remote_addr = "192.168.1.99:5000";
  request.headers = {
      {"X-Forwarded-For", kLanHost}, {"X-Real-IP", kLanHost}, {"Forwarded", "for=192.168.1.50"}};
  EXPECT_EQ(Send(request).status, 403);

  // An IPv6 station is matched by its bare text, a zone included.
  ASSERT_TRUE(store_->EnableStation("fe80::1%eth0", "").ok());
  // The brackets and the port are taken off, which leaves fe80::1%eth0, the exact text enabled
  // above.
  EXPECT_EQ(Call("GET", "/api/ballot", "", Who::kNobody, "[fe80::1%eth0]:5000").status, 200);
}

TEST_F(GuardTest, StationAllowedTriesSessionThenLoopbackThenStore) {
  Request request;
  // Only an address and headers are needed, because the guard is called directly and no route or
  // handler takes part.
  request.remote_addr = kLanDevice;
  EXPECT_FALSE(server_->stationAllowed(request));
  request.headers = {{"Cookie", "sesion=" + Token(Who::kOperator)}};
  EXPECT_TRUE(server_->stationAllowed(request));
  // The juror's session is recognised, as role shows, but it admits nobody as a station. The check
  // goes on to the address, which is not enabled yet.
  request.headers = {{"Cookie", "sesion=" + Token(Who::kJuror)}};
  EXPECT_FALSE(server_->stationAllowed(request)) << "a juror only watches";
  EXPECT_EQ(server_->role(request), "jurado");
  // The request keeps the juror's cookie, so the only thing that changes the answer is the station
  // now in the store.
  ASSERT_TRUE(store_->EnableStation(kLanHost, "").ok());
  EXPECT_TRUE(server_->stationAllowed(request)) << "at an enabled station";
  // The cookie is removed so that loopback alone has to admit the request; role then has no
  // session to report and gives nullopt.
  request.headers.clear();
  request.remote_addr = "[::1]:1";
  EXPECT_TRUE(server_->stationAllowed(request));
  EXPECT_EQ(server_->role(request), std::nullopt);
}

TEST_F(GuardTest, EveryApiPathIsRegisteredAndNothingBelowIt) {
  const char* paths[] = {
      "/api/account", "/api/login",     "/api/logout",           "/api/recover",  "/api/session",
      "/api/users",   "/api/elections", "/api/elections/select", "/api/election", "/api/courses",
      "/api/roll",    "/api/open",      "/api/station",          "/api/stations", "/api/ballot",
      "/api/vote",    "/api/address",   "/api/participation",    "/api/results",  "/api/audit",
      "/api/backup"};
  // The status itself does not matter here: a guard's refusal or a wrong method also proves that
  // the path is registered.
  for (const char* path : paths) {
    Reply reply = Call("GET", path, "", Who::kNobody, kLanDevice);
    EXPECT_TRUE(reply.value.is_object() || reply.value.is_null()) << path;
    EXPECT_NE(reply.status, 404) << path;  // the empty front end answers 404
  }
  // Sent as administrator so that no guard can be what refuses them. The trailing slash makes it
  // another path, which falls through to the empty front end.
  EXPECT_EQ(Call("GET", "/api/users/", "", Who::kAdmin).status, 404);
  EXPECT_EQ(Call("GET", "/api/nothing", "", Who::kAdmin).status, 404);
}

}  // namespace
}  // namespace pelmora::api::testing
