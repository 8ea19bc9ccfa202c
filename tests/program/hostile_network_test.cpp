// The real program on a hostile school network: a laptop that floods it with
// connections that never finish, clients that declare huge bodies, and
// requests that another web site or a rebinding domain could make. The
// program runs under an open-file limit of 1,024, as on many desktops, and
// keeps serving the panel and the stations throughout.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/ip/host_name.hpp>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "harness/binary_harness.h"
#include "harness/hostile_clients.h"
#include "harness/live_school.h"
#include "harness/test_network.h"

namespace pelmora::testing {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Starts the program once for a suite of tests, sends it forged headers, oversized bodies and
// unfinished connections, and checks the status codes, its memory and how long connections last.
// The tests share that process and one seeded school through static pointers, so they take
// different voters: 0 and 1 for votes that must be refused, 2 for the vote that must count. The
// last test starts a process of its own because it needs other file limits.
constexpr uint64_t kDesktopFileLimit = 1024;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The soft limit on open files of a process, from /proc.
std::string SoftFileLimit(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max open files")) continue;
    // The label is 14 characters long and the stream skips the padding after it, so the first
    // field read is the soft limit. It stays text because the kernel may print "unlimited".
    std::istringstream fields(line.substr(14));
    std::string soft;
    fields >> soft;
    return soft;
  }
  // Reached when the limits cannot be read; the empty string then fails the caller's comparison.
  return "";
}

class HostileNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The limits are equal because the program raises its soft limit to the hard one: a higher
    // hard limit would let it leave the 1,024 files these tests are about. release() hands
    // ownership to the static pointer, which TearDownTestSuite deletes.
    app_ = RunningBinary::Start(
               {.open_files_soft = kDesktopFileLimit, .open_files_hard = kDesktopFileLimit})
               .release();
    ASSERT_TRUE(app_->started()) << app_->failure();
    school_ = new School(SeedSchool(app_->port(), {.students = 60, .courses = 6}));
    ASSERT_TRUE(school_->error.empty()) << school_->error;
  }
  static void TearDownTestSuite() {
    delete school_;
    delete app_;
  }

  static int port() { return app_->port(); }
  static std::string host() { return "127.0.0.1:" + std::to_string(port()); }

  static RunningBinary* app_;
  static School* school_;
};

RunningBinary* HostileNetworkTest::app_ = nullptr;
School* HostileNetworkTest::school_ = nullptr;

// The status shows how far a request got: 415, 403 and 421 are the refusals under test, while 401
// means that the headers passed and the request failed later for want of a session or a valid
// login.
TEST_F(HostileNetworkTest, RequestsThatAnotherSiteCouldSendAreRefusedBeforeTheirBody) {
  const std::string name = boost::asio::ip::host_name();
  const std::string port_text = std::to_string(port());
  // A real vote, so that a refusal comes from the headers and not from a malformed body.
  const std::string vote = school_->VoteRequest(0).body;
  const std::string kNotJson = "la solicitud debe enviarse como application/json";
  const std::string kOtherSite = "no se aceptan solicitudes de otro sitio";
  const std::string kOtherHost = "esta dirección no corresponde a este computador";
  struct Case {
    std::string method, target;
    Headers headers;
    int status;
    std::string error;  // "" when the request is not refused here
  };
  const std::vector<Case> cases = {
      {"POST", "/api/vote", {{"Content-Type", "text/plain;charset=UTF-8"}}, 415, kNotJson},
      {"POST", "/api/vote", {{"Content-Type", "application/x-www-form-urlencoded"}}, 415, kNotJson},
      {"DELETE",
       "/api/stations",
       {{"Content-Type", "multipart/form-data; boundary=x"}},
       415,
       kNotJson},
      {"POST", "/api/login", {{"Content-Type", "Application/JSON; charset=utf-8"}}, 401, ""},
      {"GET", "/api/session", {{"Content-Type", "text/plain"}}, 401, ""},
      {"GET", "/api/session", {{"Origin", "http://evil.example"}}, 403, kOtherSite},
      {"POST", "/api/vote", {{"Origin", "http://127.0.0.1:1"}}, 403, kOtherSite},
      {"POST", "/api/vote", {{"Origin", "null"}}, 403, kOtherSite},
      {"GET", "/api/session", {{"Origin", "http://" + host()}}, 401, ""},
      {"GET", "/api/roll", {{"Host", "rebind.evil.example:" + port_text}}, 421, kOtherHost},
      {"GET", "/", {{"Host", "localhost.evil.example"}}, 421, kOtherHost},
      {"GET", "/api/session", {{"Host", "localhost:" + port_text}}, 401, ""},
      {"GET", "/api/session", {{"Host", "[::1]:" + port_text}}, 401, ""},
      {"GET", "/api/session", {{"Host", "10.1.2.3"}}, 401, ""},
      {"GET", "/api/session", {{"Host", name + ":" + port_text}}, 401, ""},
      {"GET", "/api/session", {{"Host", name + ".local:" + port_text}}, 401, ""},
  };
  for (const Case& c : cases) {
    // Reads headers[0], so a case needs at least one header.
    SCOPED_TRACE(c.method + " " + c.target + " " + c.headers[0].first + ": " + c.headers[0].second);
    const bool with_body = c.method != "GET";
    HttpReply reply = Fetch(port(), {.method = c.method,
                                     .target = c.target,
                                     .headers = c.headers,
                                     .body = with_body ? vote : ""});
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (!c.error.empty()) {
      EXPECT_EQ(json::parse(reply.body, nullptr, false)["error"], c.error);
    }
  }
}

TEST_F(HostileNetworkTest, BodiesOverTheirRouteLimitAre413AndOnlyTheAdministratorSendsLargeOnes) {
  // Spaces between JSON tokens change nothing, so these 102,400 bytes make a body large and keep
  // it valid JSON.
  const std::string padding(100 * 1024, ' ');
  const std::string large_election = R"({"title":"E",)" + padding + R"("positions":[]})";
  const std::string admin = school_->cookie;
  EXPECT_EQ(
      Fetch(port(), {.method = "POST", .target = "/api/election", .body = large_election}).status,
      413);
  // Any status but 413 will do: the question is whether the cookie lifts the size limit, not
  // whether this election can be saved.
  EXPECT_NE(Fetch(port(), {.method = "POST",
                           .target = "/api/election",
                           .headers = {{"Cookie", admin}},
                           .body = large_election})
                .status,
            413);
  // The same cookie does not lift the limit of the vote route.
  EXPECT_EQ(Fetch(port(), {.method = "POST",
                           .target = "/api/vote",
                           .headers = {{"Cookie", admin}},
                           .body = padding + school_->VoteRequest(1).body})
                .status,
            413);
}

TEST_F(HostileNetworkTest, HugeDeclaredBodiesWithoutASessionAre413AndCostNoMemory) {
  const double before = ResidentMiB(app_->pid());
  constexpr size_t kClients = 200;
  // Together the clients declare 200 x 64 MiB, or 12,800 MiB. Growth under 50 MiB leaves about
  // 0.25 MiB for each, so the program cannot be filling buffers of the declared length.
  EXPECT_EQ(DeclareHugeBodies(port(), "/api/election", kClients, size_t{64} << 20), kClients);
  EXPECT_LT(ResidentMiB(app_->pid()) - before, 50);
  EXPECT_EQ(Fetch(port(), {.target = "/api/session"}).status, 401);
}

TEST_F(HostileNetworkTest, AFloodFromOneLaptopLeavesTheStationsAndThePanelServed) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  TestNetwork network("flood", 2);
  ASSERT_TRUE(network.failure().empty()) << network.failure();
  const std::string station = network.device_address(1);
  // The station is registered before the flood, so the vote below depends on getting served and
  // not on an unknown address.
  ASSERT_EQ(Fetch(port(), {.method = "POST",
                           .target = "/api/stations",
                           .headers = {{"Cookie", school_->cookie}},
                           .body = R"({"ip":")" + station + R"(","label":"Aula"})"})
                .status,
            200);

  // More connections than the program may hold open: the first 64 are
  // held, the rest closed at once.
  ConnectionFlood flood(network, 0, port(), 1500);
  const auto flooded = Clock::now();
  EXPECT_EQ(flood.opened(), 1500u);

  // While the flood is held, a station votes from another address and the
  // panel asks from this computer.
  std::thread others([&] {
    network.RunInside([&] {
      HttpConnection booth(network.host_address(), port(), std::chrono::seconds(5), station);
      const auto start = Clock::now();
      HttpReply vote = booth.Send(school_->VoteRequest(2));
      EXPECT_EQ(vote.status, 200) << vote.error << vote.body;
      EXPECT_LT(SecondsSince(start), 1.0);
    });
    const auto start = Clock::now();
    EXPECT_EQ(Fetch(port(), {.target = "/api/session"}).status, 401);
    EXPECT_LT(SecondsSince(start), 1.0);
  });

  // Every held connection ends at its deadline: 10 s for a head, and for
  // a 200-byte body 10 s and its share at the minimum pace.
  EXPECT_EQ(flood.Watch(flooded + std::chrono::seconds(16)), 0u);
  others.join();
  EXPECT_GE(flood.ClosedWithin(1.0), 1500u - 64u);
  EXPECT_LE(flood.Held(1.0), 64u);
  for (FloodKind kind : kFloodKinds) {
    SCOPED_TRACE(FloodKindName(kind));
    EXPECT_LT(flood.LongestHeld(kind, 1.0), 12.5);
  }
}

TEST(OpenFileLimitTest, TheProgramRaisesItsSoftLimitToTheHardOne) {
  // The soft limit starts below the hard one, so the raise from 1024 to 4096 can be seen in /proc.
  auto app = RunningBinary::Start({.open_files_soft = 1024, .open_files_hard = 4096});
  ASSERT_TRUE(app->started()) << app->failure();
  EXPECT_EQ(SoftFileLimit(app->pid()), "4096");
}

}  // namespace
}  // namespace pelmora::testing
