// The HTTP transport in this process, over real loopback connections: a
// handler of the test's own behind Serve.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/binary_harness.h"
#include "server/json_writer.h"
#include "server/server.h"

namespace pelmora::server {
namespace {

using nlohmann::json;
using pelmora::testing::HttpConnection;
using pelmora::testing::HttpReply;
using pelmora::testing::HttpRequest;

// Runs Serve inside the test process and talks to it over loopback connections, some through
// HttpConnection and some with hand-written bytes. One server, started on first use by
// ServingPort, is shared by the tests, so a test that broke it would also disturb later ones;
// several tests therefore end with a plain request that must still succeed. EchoHandler returns
// the request it received as JSON, which lets a test compare what it sent with what the handler
// saw. The limit here is 64 * 1048576 = 67108864 bytes, and the body tests go right up to it and
// just past it.
constexpr size_t kBodyLimit = size_t{64} << 20;

// "/throw" fails unexpectedly; every other path echoes what the handler saw.
void EchoHandler(const Request& request, Response& response) {
  // The exception leaves the handler uncaught, so it is up to Serve to turn it into a reply.
  if (request.path == "/throw") throw std::runtime_error("boom");
  writeJSON(response, 200,
            Assembled({{"method", request.method},
                       {"path", request.path},
                       {"query", request.query},
                       {"remote", request.remote_addr},
                       {"cookie", std::string(request.Header("cookie"))},
                       {"bodySize", request.body.size()}}));
}

// Serves EchoHandler on a free high port for the rest of the process (Serve
// never returns while it listens).
int ServingPort() {
  // A static local is initialised once, even with concurrent callers, so later calls reuse the
  // same server. A failure is remembered as 0 and not tried again.
  static const int port = [] {
    // The process id spreads the starting ports of test programs running at the same time. Id 1234
    // gives 1234 % 300 = 34, so the search starts at 42000 + 34 * 20 = 42680.
    db::Result<int> free = FreePort(42000 + (getpid() % 300) * 20, 400);
    if (!free.ok()) return 0;
    // The thread is detached because it could never be joined, and it copies the port because
    // `free` is gone once this initialiser returns.
    std::thread([port = free.value()] { Serve(port, EchoHandler); }).detach();
    // The thread may not be listening yet, so this tries to connect up to 500 times, 10 ms apart,
    // before giving up.
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (HttpConnection(free.value()).connected()) return free.value();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }();
  return port;
}

class TransportTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test tries to connect to port
  // 0.
  void SetUp() override { ASSERT_NE(port(), 0) << "the server did not start"; }
  static int port() { return ServingPort(); }
  // With exceptions turned off, a body that is not JSON gives a discarded value instead of a parse
  // exception.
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
    if (i % 2 == 0) ASSERT_EQ(idle.back()->Send({.target = "/idle"}).status, 200);
  }
  // Without a thread per connection this would wait on an idle one.
  HttpConnection other(port(), std::chrono::seconds(10));
  HttpReply reply = other.Send({.target = "/other"});
  EXPECT_EQ(reply.status, 200) << reply.error;
  // The front connection is number 0, which already had a reply; the back one is number 99, which
  // sends its first request only now. Both kinds must still be served after the wait.
  EXPECT_EQ(idle.front()->Send({.target = "/again"}).status, 200);
  EXPECT_EQ(idle.back()->Send({.target = "/first"}).status, 200);
}

TEST_F(TransportTest, GivesTheHandlerTheDecodedPathTheRawQueryAndTheHeaders) {
  // In the path %20 becomes a space and %C3%B1, two UTF-8 bytes, becomes ñ. The same %20 in the
  // query must arrive undecoded.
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
  // Uses plain sockets to reach ::1, since Fetch connects over IPv4, as the test above shows.
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(static_cast<uint16_t>(port()));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  // "Connection: close" makes the server end the connection after its reply. The recv loop below
  // reads until that end and would otherwise wait on a connection kept alive.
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
  // Sent on the same connection, so a failing handler must not cost the client its keep-alive
  // either.
  EXPECT_EQ(connection.Send({.target = "/after"}).status, 200);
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
  // The three cases are a line that is no request line, a broken percent escape and a target
  // without a leading slash. Each needs a new connection because the server closes the previous
  // one.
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
  // A body of exactly the limit must pass, and the next request, one byte longer, must be refused:
  // the limit is inclusive.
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
  // A chunked request announces no total length, so the server can only find the excess by
  // counting as data arrives.
  ASSERT_TRUE(
      chunked.SendRaw("POST /big HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string piece(1 << 20, 'y');
  char size_line[32];
  // Chunk sizes are written in hexadecimal: 1048576 bytes become "100000".
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  // Counting from 0 to 64 sends up to 65 pieces of 1 MiB, one more than the limit. A failed send
  // ends the loop early, as the server may already have closed its side. The final zero-length
  // chunk is never sent, so the 413 has to come before the body is complete.
  for (int i = 0; i <= 64 && chunked.SendRaw(std::string(size_line) + piece + "\r\n"); ++i) {
  }
  EXPECT_EQ(chunked.ReadReply().status, 413);

  EXPECT_EQ(pelmora::testing::Fetch(port(), {.target = "/still"}).status, 200);
}

TEST_F(TransportTest, AClientThatVanishesMidBodyEndsOnlyItsOwnConnection) {
  {
    // Announces 1000 bytes but sends two; the inner scope then destroys the connection while the
    // server is still waiting for the rest.
    HttpConnection vanishing(port());
    ASSERT_TRUE(vanishing.SendRaw("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nab"));
  }
  EXPECT_EQ(pelmora::testing::Fetch(port(), {.target = "/still"}).status, 200);
}

}  // namespace
}  // namespace pelmora::server
