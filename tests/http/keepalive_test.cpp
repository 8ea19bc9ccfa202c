// The HTTP transport in this process, over real loopback connections: a
// handler and a head check of the test's own behind HttpServer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/binary_harness.h"
#include "harness/held_port.h"
#include "harness/test_network.h"
#include "http/json_writer.h"
#include "http/server.h"
#include "platform/platform.h"

namespace pelmora::http {
namespace {

using nlohmann::json;
using pelmora::testing::HttpConnection;
using pelmora::testing::HttpReply;
using pelmora::testing::HttpRequest;

constexpr size_t kBodyLimit = size_t{64} << 20;

// "/throw" fails unexpectedly; "/slow" takes a while; every other path
// echoes what the handler saw.
void EchoHandler(const Request& request, Response& response) {
  if (request.path == "/throw") throw std::runtime_error("boom");
  if (request.path == "/slow") std::this_thread::sleep_for(std::chrono::milliseconds(500));
  writeJSON(response, 200,
            Assembled({{"method", request.method},
                       {"path", request.path},
                       {"query", request.query},
                       {"remote", request.remote_addr},
                       {"cookie", std::string(request.Header("cookie"))},
                       {"bodySize", request.body.size()}}));
}

// Every body up to kBodyLimit; "/refuse" is turned away from its head.
HeadVerdict EchoCheck(const Request& head) {
  HeadVerdict verdict{.body_limit = kBodyLimit, .refusal = std::nullopt};
  if (head.path == "/refuse") {
    verdict.refusal.emplace();
    writeError(*verdict.refusal, 403, "no");
  }
  return verdict;
}

// Deadlines short enough to watch in a test.
TransportLimits ShortLimits() {
  return {.head_deadline = std::chrono::milliseconds(1000),
          .idle_deadline = std::chrono::milliseconds(2000),
          .min_bytes_per_second = 100,
          .max_connections = 200,
          .open_file_limit = std::nullopt,
          .stop_grace = std::chrono::milliseconds(3000)};
}

// The first of 400 ports from `start` that a listener can take.
std::optional<int> FreePort(int start) {
  for (int port = start; port < start + 400; ++port) {
    if (platform::CanListen(port)) return port;
  }
  return std::nullopt;
}

// An HttpServer serving EchoHandler on a free high port, on a thread of its
// own, until the object ends.
class EchoServer {
 public:
  explicit EchoServer(TransportLimits limits) : http_(limits) {
    std::optional<int> free = FreePort(42000 + (getpid() % 300) * 20);
    // Another test's server may take the port first: the next ones, then.
    for (int tries = 0; free && !http_.Listen(*free).ok() && tries < 20; ++tries) {
      free = FreePort(*free + 1);
    }
    if (!free) return;
    thread_ = std::thread([this] { served_ = http_.Serve(EchoHandler, EchoCheck); });
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (HttpConnection(*free).connected()) {
        port_ = *free;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~EchoServer() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    http_.Stop();
    thread_.join();
  }
  int port() const { return port_; }
  const Status& served() const { return served_; }

 private:
  HttpServer http_;
  std::thread thread_;
  Status served_;
  int port_ = 0;
};

// One server for the tests that need no limits of their own.
int ServingPort() {
  static EchoServer* server = new EchoServer(TransportLimits{});
  return server->port();
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(port(), 0) << "the server did not start"; }
  static int port() { return ServingPort(); }
  static json Echo(const HttpReply& reply) { return json::parse(reply.body, nullptr, false); }
};

TEST_F(TransportTest, KeepsAConnectionAliveAcrossRequests) {
  HttpConnection connection(port());
  for (int i = 0; i < 3; ++i) {
    HttpReply reply = connection.Send({.target = "/n" + std::to_string(i)});
    ASSERT_EQ(reply.status, 200) << reply.error;
    EXPECT_EQ(Echo(reply)["path"], "/n" + std::to_string(i));
  }
  EXPECT_FALSE(connection.ClosedByServer());
}

TEST_F(TransportTest, IdleKeepAliveConnectionsDoNotDelayAnotherClient) {
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<HttpConnection>(port()));
    // Half have been answered once and wait for more; half never spoke.
    if (i % 2 == 0) {
      ASSERT_EQ(idle.back()->Send({.target = "/idle"}).status, 200);
    }
  }
  // Without a thread per connection this would wait on an idle one.
  HttpConnection other(port(), std::chrono::seconds(10));
  HttpReply reply = other.Send({.target = "/other"});
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(idle.front()->Send({.target = "/again"}).status, 200);
  EXPECT_EQ(idle.back()->Send({.target = "/first"}).status, 200);
}

TEST_F(TransportTest, GivesTheHandlerTheDecodedPathTheRawQueryAndTheHeaders) {
  HttpReply reply = pelmora::testing::Fetch(port(), {.method = "POST",
                                                     .target = "/a%20b/%C3%B1?x=%20&y=1",
                                                     .headers = {{"Cookie", "sesion=abc"}},
                                                     .body = "{}"});
  ASSERT_EQ(reply.status, 200) << reply.error;
  json echo = Echo(reply);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["path"], "/a b/ñ");
  EXPECT_EQ(echo["query"], "x=%20&y=1");
  EXPECT_EQ(echo["cookie"], "sesion=abc");
  EXPECT_EQ(echo["bodySize"], 2);
  EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(TransportTest, WritesAnIPv4ClientDotted) {
  HttpReply reply = pelmora::testing::Fetch(port(), {.target = "/"});
  EXPECT_TRUE(
      std::regex_match(Echo(reply)["remote"].get<std::string>(), std::regex(R"(127\.0\.0\.1:\d+)")))
      << reply.body;
}

TEST_F(TransportTest, WritesAnIPv6ClientInBrackets) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(static_cast<uint16_t>(port()));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  std::string reply;
  char chunk[4096];
  for (ssize_t got; (got = recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, got);
  close(fd);
  EXPECT_TRUE(std::regex_search(reply, std::regex(R"("remote":"\[::1\]:\d+")"))) << reply;
}

TEST_F(TransportTest, AHandlerThatFailsAnswers500AndTheServerGoesOn) {
  HttpConnection connection(port());
  HttpReply failed = connection.Send({.target = "/throw"});
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "{\"error\":\"error interno del servidor\"}\n");
  EXPECT_EQ(connection.Send({.target = "/after"}).status, 200);
}

TEST_F(TransportTest, EveryReplyForbidsGuessingItsType) {
  // The handler's replies, the head check's refusal, and the transport's own
  // refusal of a request it cannot read.
  const HttpRequest requests[] = {{.target = "/echo"},
                                  {.target = "/throw"},
                                  {.method = "HEAD"},
                                  {.target = "/refuse"},
                                  {.target = "/%zz"}};
  for (const HttpRequest& request : requests) {
    HttpReply reply = HttpConnection(port()).Send(request);
    EXPECT_NE(reply.status, 0) << request.target << " " << reply.error;
    EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff") << request.target;
  }
}

TEST_F(TransportTest, AHeadRequestGetsTheHeadersWithoutTheBody) {
  HttpConnection connection(port());
  HttpReply head = connection.Send({.method = "HEAD", .target = "/x"});
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_NE(head.Header("Content-Length"), "0");
  // Nothing of the body is left over to confuse the next reply.
  EXPECT_EQ(Echo(connection.Send({.target = "/next"}))["path"], "/next");
}

TEST_F(TransportTest, AMalformedRequestGets400AndTheConnectionCloses) {
  for (const char* bad : {"NOT HTTP AT ALL\r\n\r\n", "GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n",
                          "GET nopath HTTP/1.1\r\nHost: x\r\n\r\n"}) {
    HttpConnection connection(port());
    ASSERT_TRUE(connection.SendRaw(bad));
    EXPECT_EQ(connection.ReadReply().status, 400) << bad;
    EXPECT_TRUE(connection.ClosedByServer()) << bad;
  }
}

TEST_F(TransportTest, ABodyOverTheCapGetsAJsonErrorAndTheServerStillAnswers) {
  HttpConnection at_limit(port());
  HttpReply accepted =
      at_limit.Send({.method = "POST", .target = "/big", .body = std::string(kBodyLimit, 'x')});
  ASSERT_EQ(accepted.status, 200) << accepted.error;
  EXPECT_EQ(Echo(accepted)["bodySize"], kBodyLimit);

  HttpConnection over(port());
  HttpReply refused =
      over.Send({.method = "POST", .target = "/big", .body = std::string(kBodyLimit + 1, 'x')});
  EXPECT_EQ(refused.status, 413) << refused.error;
  EXPECT_EQ(refused.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(refused.body, "{\"error\":\"la solicitud es demasiado grande\"}\n");
  EXPECT_TRUE(over.ClosedByServer());

  HttpConnection chunked(port());
  ASSERT_TRUE(
      chunked.SendRaw("POST /big HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string piece(1 << 20, 'y');
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  for (int i = 0; i <= 64 && chunked.SendRaw(std::string(size_line) + piece + "\r\n"); ++i) {
  }
  EXPECT_EQ(chunked.ReadReply().status, 413);

  EXPECT_EQ(pelmora::testing::Fetch(port(), {.target = "/still"}).status, 200);
}

TEST_F(TransportTest, AClientThatVanishesMidBodyEndsOnlyItsOwnConnection) {
  {
    HttpConnection vanishing(port());
    ASSERT_TRUE(vanishing.SendRaw("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nab"));
  }
  EXPECT_EQ(pelmora::testing::Fetch(port(), {.target = "/still"}).status, 200);
}

// ---- Deadlines, caps and the orderly stop ------------------------------------

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class TransportBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(server_.port(), 0) << "the server did not start"; }
  int port() const { return server_.port(); }
  EchoServer server_{ShortLimits()};
};

TEST_F(TransportBoundsTest, AHeadThatDoesNotArriveInTimeEndsTheConnection) {
  HttpConnection silent(port());
  HttpConnection half(port());
  ASSERT_TRUE(half.SendRaw("GET /x HTTP/1.1\r\nHost: x\r\n"));
  const auto start = Clock::now();
  EXPECT_TRUE(silent.ClosedByServer(milliseconds(3000)));
  EXPECT_TRUE(half.ClosedByServer(milliseconds(3000)));
  EXPECT_GT(SecondsSince(start), 0.8);
  EXPECT_LT(SecondsSince(start), 2.5);
}

TEST_F(TransportBoundsTest, AKeptAliveConnectionMayIdleLongerThanAHeadTakes) {
  HttpConnection connection(port());
  ASSERT_EQ(connection.Send({.target = "/a"}).status, 200);
  const auto answered = Clock::now();
  // Past the head deadline, within the idle one: still open, and served.
  EXPECT_FALSE(connection.ClosedByServer(milliseconds(1500)));
  ASSERT_EQ(connection.Send({.target = "/b"}).status, 200);
  const auto again = Clock::now();
  EXPECT_TRUE(connection.ClosedByServer(milliseconds(3500)));
  EXPECT_GT(SecondsSince(again), 1.8);
  EXPECT_LT(SecondsSince(answered), 5.5);
}

TEST_F(TransportBoundsTest, ABodyThatTricklesInEndsAtItsDeadline) {
  // 200 bytes at 100 bytes a second at least: 1 s for the head and 2 s more.
  HttpConnection trickle(port());
  ASSERT_TRUE(trickle.SendRaw("POST /t HTTP/1.1\r\nHost: x\r\nContent-Length: 200\r\n\r\n"));
  const auto start = Clock::now();
  bool closed = false;
  for (int sent = 0; sent < 40 && !closed; ++sent) {
    trickle.SendRaw("x");
    closed = trickle.ClosedByServer(milliseconds(200));
  }
  EXPECT_TRUE(closed);
  EXPECT_GT(SecondsSince(start), 2.5);
  EXPECT_LT(SecondsSince(start), 4.5);
}

TEST_F(TransportBoundsTest, ARefusalFromTheHeadIsAnsweredWithoutWaitingForTheBody) {
  HttpConnection connection(port(), std::chrono::seconds(2));
  ASSERT_TRUE(
      connection.SendRaw("POST /refuse HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n"));
  HttpReply reply = connection.ReadReply();
  EXPECT_EQ(reply.status, 403) << reply.error;
  EXPECT_EQ(reply.body, "{\"error\":\"no\"}\n");
}

TEST(TransportCapTest, OverTheCapANewConnectionIsClosedAtOnceAndTheNextOneServedAgain) {
  TransportLimits limits = ShortLimits();
  limits.max_connections = 4;
  limits.head_deadline = milliseconds(5000);
  limits.idle_deadline = milliseconds(5000);
  EchoServer server(limits);
  ASSERT_NE(server.port(), 0);
  // Four connections, each answered once so that it is known to be counted;
  // one that finds the start-up probe still counted is closed, and is made
  // again once the server has let the probe go.
  std::vector<std::unique_ptr<HttpConnection>> held;
  for (int attempt = 0; held.size() < 4 && attempt < 40; ++attempt) {
    auto connection = std::make_unique<HttpConnection>(server.port());
    if (connection->Send({.target = "/held"}).status == 200) {
      held.push_back(std::move(connection));
    } else {
      std::this_thread::sleep_for(milliseconds(50));
    }
  }
  ASSERT_EQ(held.size(), 4u);
  HttpConnection over(server.port());
  const auto start = Clock::now();
  EXPECT_TRUE(over.ClosedByServer(milliseconds(1000)));
  EXPECT_LT(SecondsSince(start), 0.5);
  held.pop_back();
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(pelmora::testing::Fetch(server.port(), {.target = "/again"}).status, 200);
}

// A whole school may share one IPv6 /64: each address has its own share,
// and the network a wider one, so that one device's connections never shut
// out another while a laptop rotating addresses stays bounded.
TEST(TransportCapTest, EachIPv6AddressHasItsShareAndItsNetworkAWiderOne) {
  pelmora::testing::TestNetwork network("cap6", 3, /*ipv6=*/true);
  ASSERT_TRUE(network.failure().empty()) << network.failure();
  TransportLimits limits = ShortLimits();
  limits.max_per_address = 2;
  limits.max_per_network = 3;
  limits.head_deadline = milliseconds(5000);
  EchoServer server(limits);
  ASSERT_NE(server.port(), 0);
  network.RunInside([&] {
    auto connect = [&](int device) {
      return std::make_unique<HttpConnection>(network.host_address6(), server.port(),
                                              std::chrono::seconds(5),
                                              network.device_address6(device));
    };
    std::vector<std::unique_ptr<HttpConnection>> held;
    for (int i = 0; i < 2; ++i) held.push_back(connect(0));
    for (const auto& connection : held) ASSERT_TRUE(connection->connected());
    std::this_thread::sleep_for(milliseconds(200));  // both accepted
    EXPECT_TRUE(connect(0)->ClosedByServer(milliseconds(1000))) << "over its address's share";
    held.push_back(connect(1));
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(held.back()->Send({.target = "/neighbour"}).status, 200);
    EXPECT_TRUE(connect(2)->ClosedByServer(milliseconds(1000))) << "over the network's share";
    held.erase(held.begin());
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(connect(2)->Send({.target = "/again"}).status, 200);
  });
}

TEST(TransportStopTest, AStopFinishesTheRequestInFlightClosesTheIdleAndStopsAccepting) {
  EchoServer server(ShortLimits());
  ASSERT_NE(server.port(), 0);
  HttpConnection idle(server.port());
  ASSERT_EQ(idle.Send({.target = "/before"}).status, 200);
  HttpConnection busy(server.port());
  ASSERT_TRUE(busy.SendRaw("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(milliseconds(100));  // the handler has begun
  std::thread stopper([&server] { server.Stop(); });
  HttpReply finished = busy.ReadReply();
  EXPECT_EQ(finished.status, 200) << finished.error;
  EXPECT_EQ(finished.Header("Connection"), "close");
  EXPECT_TRUE(idle.ClosedByServer(milliseconds(1000)));
  stopper.join();
  EXPECT_TRUE(server.served().ok()) << server.served().message();
  EXPECT_FALSE(HttpConnection(server.port()).connected());
}

// Listen takes a port or fails at once, so that two programs starting
// together never both believe they have it. A port that another program
// holds on IPv6 alone is refused too, not taken on IPv4 beside it: the
// machine's clients would be split between the two.
TEST(TransportListenTest, APortAnotherListenerHoldsIsRefusedOnEveryFamily) {
  for (bool ipv6_only : {false, true}) {
    std::optional<int> free = FreePort(43000 + (getpid() % 300) * 20);
    ASSERT_TRUE(free);
    testing::HeldPort holder(*free, ipv6_only);
    ASSERT_TRUE(holder.held());
    HttpServer http(ShortLimits());
    EXPECT_FALSE(http.Listen(*free).ok()) << "held on IPv6 alone: " << ipv6_only;
    std::optional<int> next = FreePort(*free + 1);
    ASSERT_TRUE(next);
    EXPECT_TRUE(http.Listen(*next).ok());
  }
}

TEST(TransportStopTest, AStopBeforeServingMakesServeReturnAtOnce) {
  HttpServer http(ShortLimits());
  http.Stop();
  const auto start = Clock::now();
  EXPECT_TRUE(http.Serve(0, EchoHandler, EchoCheck).ok());
  EXPECT_LT(SecondsSince(start), 1.0);
}

}  // namespace
}  // namespace pelmora::http
