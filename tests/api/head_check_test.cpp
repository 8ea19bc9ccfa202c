// The checks on a request's head, before its body is read: which hosts and
// origins are this computer's, which bodies must be JSON, and how large a
// body each route and session may send.
#include <gtest/gtest.h>

#include <boost/asio/ip/host_name.hpp>

#include "api/api_fixture.h"
#include "api/service.h"

namespace pelmora::api::testing {
namespace {

// 64 << 10 is 65,536 bytes, the limit expected below wherever a request has not earned a larger
// one.
constexpr uint64_t kSmall = uint64_t{64} << 10;

class HeadCheckTest : public ApiTest {
 protected:
  // Handed to every head check that Verdict builds, so a channel opened here by a test is one the
  // check can look up.
  std::shared_ptr<auth::Channels> channels_ = std::make_shared<auth::Channels>();
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // Status of the refusal, or 0 when the head passes.
  int Verdict(const std::string& method, const std::string& path, const Headers& headers,
              uint64_t* limit = nullptr) {
    Request head;
    head.method = method;
    head.path = path;
    head.remote_addr = kLanDevice;
    head.headers = headers;
    http::HeadVerdict verdict = NewHeadCheck(auth_, channels_)(head);
    if (limit != nullptr) *limit = verdict.body_limit;
    // No HTTP status is 0, so a pass can't be mistaken for a refusal.
    return verdict.refusal ? verdict.refusal->status : 0;
  }
};

// Letter case and a numeric port don't matter, and an IP literal passes as it stands, but an IPv6
// one needs its brackets. A name must match whole: "127.0.0.1.nip.io" and the computer's name
// followed by ".evil.example" only begin like accepted hosts and get 421.
TEST_F(HeadCheckTest, OnlyHostsThatNameThisComputerPass) {
  const std::string name = boost::asio::ip::host_name();
  const std::vector<std::pair<std::string, int>> cases = {
      {"localhost", 0},
      {"LocalHost:8080", 0},
      {"127.0.0.1:8081", 0},
      {"192.168.1.20:8080", 0},
      {"[::1]:8080", 0},
      {"[fe80::1]", 0},
      {name, 0},
      {name + ".local:8080", 0},
      {"", 0},
      {"evil.example", 421},
      {"localhost.", 421},
      {"localhost:80x", 421},
      {"::1", 421},
      {"[::1", 421},
      {"127.0.0.1.nip.io", 421},
      {"1.2.3", 421},
      {name + ".evil.example", 421},
  };
  for (const auto& [host, status] : cases) {
    Headers headers;
    // An empty entry stands for a request without any Host header, not for a header with an empty
    // value.
    if (!host.empty()) headers.push_back({"Host", host});
    EXPECT_EQ(Verdict("GET", "/api/roll", headers), status) << host;
  }
}

TEST_F(HeadCheckTest, AnOriginMustNameTheHostItAddresses) {
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"http://localhost:8080", "localhost:8080", 0},
      {"http://LOCALHOST:8080", "localhost:8080", 0},
      {"http://10.0.0.5", "10.0.0.5:80", 0},
      {"http://[::1]:8080", "[::1]:8080", 0},
      {"http://localhost:8081", "localhost:8080", 403},
      {"https://localhost:8080", "localhost", 403},
      {"http://evil.example", "localhost:8080", 403},
      {"null", "localhost:8080", 403},
      {"file://", "localhost:8080", 403},
  };
  for (const auto& [origin, host, status] : cases) {
    // These hosts are of the kinds that pass on their own, so a 403 here comes from the origin.
    EXPECT_EQ(Verdict("GET", "/api/roll", {{"Host", host}, {"Origin", origin}}), status)
        << origin << " to " << host;
  }
}

// GET, HEAD and OPTIONS are exempt, as is a path outside /api/; any other method tried, even
// PROPFIND, needs the JSON type. The type is compared without regard to case, outer spaces or
// parameters, but as a whole, so "application/jsonp" gets 415.
TEST_F(HeadCheckTest, PostAndDeleteUnderTheApiMustDeclareJson) {
  const std::vector<std::tuple<std::string, std::string, std::string, int>> cases = {
      {"POST", "/api/vote", "application/json", 0},
      {"POST", "/api/vote", " application/JSON ; charset=utf-8", 0},
      {"DELETE", "/api/stations", "application/json", 0},
      {"POST", "/api/vote", "", 415},
      {"POST", "/api/vote", "text/plain", 415},
      {"POST", "/api/vote", "application/jsonp", 415},
      {"DELETE", "/api/users", "text/plain;charset=UTF-8", 415},
      {"PUT", "/api/users", "", 415},
      {"PATCH", "/api/election", "text/plain", 415},
      {"PROPFIND", "/api/election", "application/x-www-form-urlencoded", 415},
      {"PUT", "/api/users", "application/json", 0},
      {"GET", "/api/roll", "text/plain", 0},
      {"HEAD", "/api/roll", "text/plain", 0},
      {"OPTIONS", "/api/roll", "text/plain", 0},
      {"POST", "/votar", "text/plain", 0},
  };
  for (const auto& [method, path, type, status] : cases) {
    Headers headers = {{"Host", "localhost"}};
    if (!type.empty()) headers.push_back({"Content-Type", type});
    EXPECT_EQ(Verdict(method, path, headers), status) << method << " " << path << " " << type;
  }
}

// Method, path and role must all fit to raise the limit: 64 << 20 is 64 MiB for the election and 8
// << 20 is 8 MiB for the roll. Missing one of them lowers the limit but doesn't refuse the head,
// so the verdict stays 0 in each case.
TEST_F(HeadCheckTest, OnlyTheAdministratorMaySendTheElectionAndTheRollAtLength) {
  struct Case {
    std::string method, path;
    Who who;
    uint64_t limit;
  };
  const std::vector<Case> cases = {
      {"POST", "/api/election", Who::kAdmin, uint64_t{64} << 20},
      {"POST", "/api/roll", Who::kAdmin, uint64_t{8} << 20},
      {"POST", "/api/election", Who::kNobody, kSmall},
      {"POST", "/api/election", Who::kOperator, kSmall},
      {"POST", "/api/roll", Who::kJuror, kSmall},
      {"GET", "/api/election", Who::kAdmin, kSmall},
      {"POST", "/api/courses", Who::kAdmin, kSmall},
      {"POST", "/api/vote", Who::kAdmin, kSmall},
  };
  for (const Case& c : cases) {
    Headers headers = {{"Host", "localhost"}, {"Content-Type", "application/json"}};
    if (c.who != Who::kNobody) headers.push_back({"Cookie", "sesion=" + Token(c.who)});
    // Reset for each case, so a limit left by the case before can't satisfy the check.
    uint64_t limit = 0;
    EXPECT_EQ(Verdict(c.method, c.path, headers, &limit), 0);
    EXPECT_EQ(limit, c.limit) << c.method << " " << c.path;
  }
}

TEST_F(HeadCheckTest, AnAdministratorSignedInSealedNamesTheSessionByItsChannel) {
  std::string admin_token;
  // Signs in with a session of the channel kind, opens a channel owned by that session's token,
  // and returns the header value that names the channel. The value is made for a POST to
  // /api/election, the same request that Verdict sends below.
  auto channelOf = [&](const char* user, const char* password, std::string* token = nullptr) {
    auth::LoginResult login = auth_->Login(user, password, auth::SessionKind::kChannel);
    EXPECT_TRUE(login.ok);
    if (token != nullptr) *token = login.token;
    auth::ChannelOwner owner{login.token, "", ""};
    std::optional<std::string> id = channels_->Open({}, owner);
    return auth::ChannelHeaderValue(*id, {}, 1, "POST", "/api/election", "");
  };
  const std::string admin = channelOf("profe", kAdminPassword, &admin_token);
  const std::string operator_ = channelOf("ana", kAssistantPassword);
  const Headers json = {{"Host", "localhost"}, {"Content-Type", "application/json"}};
  uint64_t limit = 0;
  Headers headers = json;
  headers.push_back({"Pelmora-Channel", admin});
  EXPECT_EQ(Verdict("POST", "/api/election", headers, &limit), 0);
  EXPECT_EQ(limit, uint64_t{64} << 20);
  // Starting again from the plain JSON headers leaves one credential per request, so each limit
  // can be traced to it.
  headers = json;
  headers.push_back({"Pelmora-Channel", operator_});
  EXPECT_EQ(Verdict("POST", "/api/election", headers, &limit), 0);
  EXPECT_EQ(limit, kSmall);
  // A channel's session is never named by a cookie.
  headers = json;
  // This is the token that earned 64 MiB through its channel; sent as a cookie it earns only the
  // small limit.
  headers.push_back({"Cookie", "sesion=" + admin_token});
  EXPECT_EQ(Verdict("POST", "/api/election", headers, &limit), 0);
  EXPECT_EQ(limit, kSmall);
}

}  // namespace
}  // namespace pelmora::api::testing
