// Hostile and broken traffic against the real program over loopback: after
// each kind, the program still answers at once and every ballot still
// matches one student marked as voted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness/binary_harness.h"
#include "harness/live_school.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// 64 MiB, or 67108864 bytes. It has to equal the program's own limit, because the test of the cap
// sends exactly one byte more and expects a refusal.
constexpr size_t kBodyCap = size_t{64} << 20;

// One running program and one seeded school serve every test in the suite, so votes cast in one
// test remain for the next. Each test therefore uses student numbers of its own: 0 to 4 vote
// during set-up, and 10, 20, 30 and 31 belong to single tests. A new test that votes needs a
// number not yet taken.
class BadInputOverHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = RunningBinary::Start().release();
    // A failed start returns from here with `school_` still null, which is why TearDown looks at
    // started() before it uses the school.
    ASSERT_TRUE(app_->started()) << app_->failure();
    school_ = new School(SeedSchool(app_->port(), {.students = 60, .courses = 6}));
    ASSERT_TRUE(school_->error.empty()) << school_->error;
    // A few real ballots, so that "ballots equal marks" compares something.
    for (size_t voter = 0; voter < 5; ++voter) {
      ASSERT_EQ(Fetch(app_->port(), school_->VoteRequest(voter)).status, 200);
    }
  }
  static void TearDownTestSuite() {
    delete school_;
    delete app_;
  }

  // Every test ends here: the program answers a fresh client within a second
  // and the ballots still equal the students marked.
  void TearDown() override {
    if (app_ == nullptr || !app_->started()) return;
    const auto start = Clock::now();
    HttpConnection client(port(), std::chrono::seconds(5));
    HttpReply reply = client.Send({.target = "/api/session"});
    // The request carries no cookie, so 401 is the right answer from a working program, and it
    // shows that the request reached the session check.
    EXPECT_EQ(reply.status, 401) << reply.error;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    VoteCounts counts = CountVotes(port(), school_->cookie);
    // The five votes from set-up are the floor: without it, a program that had lost all its data
    // would pass the comparison below with 0 equal to 0. Later tests add votes, so the count may
    // be higher.
    EXPECT_GE(counts.ballots, 5);
    EXPECT_EQ(counts.ballots, counts.marked);
  }

  static int port() { return app_->port(); }
  static const std::string& cookie() { return school_->cookie; }

  // Sends the body with a valid session, so a refusal comes from the body and not from a missing
  // login. The body is moved into the request, which spares a copy of the 64 MiB one.
  static HttpReply PostWithSession(const std::string& target, std::string body) {
    return Fetch(port(), {.method = "POST",
                          .target = target,
                          .headers = {{"Cookie", cookie()}},
                          .body = std::move(body)});
  }

  static RunningBinary* app_;
  static School* school_;
};

RunningBinary* BadInputOverHttpTest::app_ = nullptr;
School* BadInputOverHttpTest::school_ = nullptr;

// The generator is taken by reference so that its state advances: successive calls give different
// bytes, yet the same sequence on every run with the same seed.
std::string RandomBytes(std::mt19937& random, size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST_F(BadInputOverHttpTest, RandomBytesEndOnlyTheirOwnConnection) {
  // A fixed seed makes a failing attempt repeatable. Each attempt sends between 16 and 8207 bytes.
  std::mt19937 random(20260815);
  for (int attempt = 0; attempt < 30; ++attempt) {
    HttpConnection connection(port(), std::chrono::seconds(3));
    ASSERT_TRUE(connection.connected());
    connection.SendRaw(RandomBytes(random, 16 + random() % 8192));
    HttpReply reply = connection.ReadReply();
    // A refusal, or the connection closed: never anything that looks served.
    EXPECT_TRUE(reply.status == 0 || reply.status == 400) << reply.status;
  }
  // The same bytes after a valid request line, as a body.
  HttpReply reply = PostWithSession("/api/election", RandomBytes(random, 4096));
  EXPECT_EQ(reply.status, 400);
}

TEST_F(BadInputOverHttpTest, TruncatedAndDeeplyNestedJsonIsRefused) {
  // Student 10 has not voted, so the whole body would be a vote that could count. If a cut one
  // were accepted, the status check below would catch it.
  const std::string vote = school_->VoteRequest(10).body;
  // A parser that recurses once per level could exhaust its stack on these. The balanced brackets
  // are well-formed JSON of 60000 bytes, under the 65536 allowed, so neither a syntax error nor
  // the size explains that refusal. The courses body nests 12000 objects of five characters each,
  // also 60000 bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/vote", vote.substr(0, vote.size() / 2)},
      {"/api/vote", vote.substr(0, vote.size() - 1)},
      // Deep, yet within the 64 KiB that a vote may send.
      {"/api/vote", std::string(30000, '[') + std::string(30000, ']')},
      {"/api/vote", std::string(60000, '[')},
      {"/api/election", "{\"title\":" + std::string(100000, '[')},
      {"/api/roll", "{\"students\":[" + std::string(50000, '{') + "}"},
      {"/api/courses",
       [] {
         std::string nested;
         for (int depth = 0; depth < 12000; ++depth) nested += "{\"a\":";
         return nested;
       }()},
  };
  for (const auto& [target, body] : cases) {
    SCOPED_TRACE(target + " " + body.substr(0, 40));
    HttpReply reply = PostWithSession(target, body);
    EXPECT_EQ(reply.status, 400) << reply.body;
    // With exceptions turned off, a reply that is not JSON parses to a discarded value, for which
    // contains() is false, so the expectation fails and nothing is thrown.
    EXPECT_TRUE(json::parse(reply.body, nullptr, false).contains("error"));
  }
}

TEST_F(BadInputOverHttpTest, ABodyOverTheCapIsRefusedWithoutReadingItAll) {
  HttpReply reply = PostWithSession("/api/election", std::string(kBodyCap + 1, 'x'));
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(json::parse(reply.body, nullptr, false)["error"], "la solicitud es demasiado grande");

  // A length far over the cap, announced and never sent.
  HttpConnection liar(port(), std::chrono::seconds(5));
  // The announced length is 2^40 bytes and only one byte of body follows, so the answer has to
  // come from the header alone. A program that waited for the rest would leave ReadReply without a
  // reply.
  liar.SendRaw(
      "POST /api/vote HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
      "application/json\r\nContent-Length: 1099511627776\r\n\r\n{");
  EXPECT_EQ(liar.ReadReply().status, 413);
}

// Each text field of each request body, in turn, carries bytes that are no
// UTF-8; every request is refused and the election reads back whole.
TEST_F(BadInputOverHttpTest, InvalidUtf8InAnyTextFieldIsRefused) {
  // In order: bytes that never occur in UTF-8, a lead byte whose continuation is missing, an
  // overlong form of "/", and an encoded surrogate (U+D800). A check that only looks at the shape
  // of lead and continuation bytes would let the last two through.
  const std::string broken_sequences[] = {"\xff\xfe", "a\xc3", "\xc0\xaf", "\xed\xa0\x80"};
  const std::string before =
      Fetch(port(), {.target = "/api/election", .headers = {{"Cookie", cookie()}}}).body;
  // Bodies with the marker @ where the broken text goes.
  const std::vector<std::pair<std::string, std::string>> templates = {
      {"/api/account", R"({"user":"@","password":"x"})"},
      {"/api/account", R"({"user":"x","password":"@"})"},
      {"/api/login", R"({"user":"@","password":"x"})"},
      {"/api/login", R"({"user":"docente","password":"@"})"},
      {"/api/recover", R"({"code":"@","newPassword":"x"})"},
      {"/api/recover", R"({"code":"x","newPassword":"@"})"},
      {"/api/users", R"({"user":"@","password":"x","role":"jurado"})"},
      {"/api/users", R"({"user":"x","password":"@","role":"jurado"})"},
      {"/api/users", R"({"user":"x","password":"x","role":"@"})"},
      {"/api/election", R"({"title":"@","positions":[]})"},
      {"/api/election", R"({"title":"T","positions":[{"id":"@","name":"P","scope":"all"}]})"},
      {"/api/election", R"({"title":"T","positions":[{"id":"p","name":"@","scope":"all"}]})"},
      {"/api/election", R"({"title":"T","positions":[{"id":"p","name":"P","scope":"@"}]})"},
      {"/api/election",
       R"({"title":"T","positions":[{"id":"p","name":"P","candidates":[{"id":"@","name":"C"}]}]})"},
      {"/api/election",
       R"({"title":"T","positions":[{"id":"p","name":"P","candidates":[{"id":"c","name":"@"}]}]})"},
      {"/api/election",
       R"({"title":"T","positions":[{"id":"p","name":"P","candidates":[{"id":"c","name":"C","grade":"@"}]}]})"},
      {"/api/election",
       R"({"title":"T","positions":[{"id":"p","name":"P","candidates":[{"id":"c","name":"C","course":"@"}]}]})"},
      {"/api/election",
       R"({"title":"T","positions":[{"id":"p","name":"P","candidates":[{"id":"c","name":"C","photo":"@"}]}]})"},
      {"/api/courses", R"({"courses":[{"grade":"@","name":"A"}]})"},
      {"/api/courses", R"({"courses":[{"grade":"6","name":"@"}]})"},
      {"/api/roll", R"({"students":[{"grade":"@","course":"A","name":"N"}]})"},
      {"/api/roll", R"({"students":[{"grade":"6","course":"@","name":"N"}]})"},
      {"/api/roll", R"({"students":[{"grade":"6","course":"A","name":"@"}]})"},
      {"/api/roll", R"({"students":[{"id":"@","grade":"6","course":"A","name":"N"}]})"},
      {"/api/stations", R"({"ip":"@","label":"x"})"},
      {"/api/stations", R"({"ip":"10.9.9.9","label":"@"})"},
      {"/api/vote", R"({"studentId":"@","choices":{}})"},
      {"/api/vote", R"({"studentId":"x","choices":{"@":"c"}})"},
      {"/api/vote", R"({"studentId":"x","choices":{"p":"@"}})"},
      {"/api/election", R"({"@":"T"})"},
  };
  for (const auto& [target, body] : templates) {
    for (const std::string& broken : broken_sequences) {
      std::string sent = body;
      // Only the first @ is replaced, so a template must hold exactly one. With none, find() gives
      // npos and replace() throws.
      sent.replace(sent.find('@'), 1, broken);
      SCOPED_TRACE(target + " " + sent);
      HttpReply reply = PostWithSession(target, sent);
      // The login and recovery bodies must get 400 too, not the answer to a wrong password or
      // code: the text is refused before it is compared with anything.
      EXPECT_EQ(reply.status, 400) << reply.body;
    }
  }
  HttpReply after = Fetch(port(), {.target = "/api/election", .headers = {{"Cookie", cookie()}}});
  EXPECT_EQ(after.status, 200);
  // The election is compared byte for byte with the copy taken before the loop, so a change that a
  // refused request had half applied would show.
  EXPECT_EQ(after.body, before);
  HttpReply users = Fetch(port(), {.target = "/api/users", .headers = {{"Cookie", cookie()}}});
  // No test in this suite adds a user, so an empty list means that none of the broken /api/users
  // requests left one behind.
  EXPECT_EQ(users.body, "{\"users\":[]}\n");
}

TEST_F(BadInputOverHttpTest, VeryLongHeadersAndPathsAreRefusedOrServedWithoutHarm) {
  // The sizes run from 3000 characters to 1 MiB (1 << 20), so different limits may come into play.
  // The row of percent signs is a path whose escapes have no hex digits, and the last one climbs a
  // thousand levels before naming the database file.
  const std::vector<HttpRequest> requests = {
      {.target = "/api/session", .headers = {{"X-Relleno", std::string(100000, 'a')}}},
      {.target = "/api/session", .headers = {{"Cookie", "sesion=" + std::string(1 << 20, 'b')}}},
      {.target = "/" + std::string(1 << 20, 'c')},
      {.target = "/" + std::string(7000, 'd')},
      {.target = "/" + std::string(3000, '%')},
      {.target = "/" +
                 [] {
                   std::string dots;
                   for (int i = 0; i < 1000; ++i) dots += "../";
                   return dots;
                 }() +
                 "pelmora.db"},
  };
  for (const HttpRequest& request : requests) {
    SCOPED_TRACE(request.target.substr(0, 40));
    HttpReply reply = Fetch(port(), request);
    // Several answers are accepted because a request may be cut off, refused for its size,
    // redirected, not found or simply served, depending on where it is stopped. What must hold is
    // the check on the body below and the health check in TearDown.
    EXPECT_TRUE(reply.status == 0 || reply.status == 301 || reply.status == 400 ||
                reply.status == 404 || reply.status == 431 || reply.status == 200)
        << reply.status;
    // Nothing outside the built front end is ever served.
    EXPECT_EQ(reply.body.find("SQLite format"), std::string::npos);
  }
}

TEST_F(BadInputOverHttpTest, FiveHundredIdleConnectionsDoNotDelayAnotherClient) {
  // The vector owns the connections and keeps all of them open until the test returns, so the
  // timed request and the vote run while the program still holds all 500.
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (int i = 0; i < 500; ++i) {
    idle.push_back(std::make_unique<HttpConnection>(port(), std::chrono::seconds(5)));
    ASSERT_TRUE(idle.back()->connected()) << i;
    // A third send nothing, a third half a request line, a third half a body.
    if (i % 3 == 1) idle.back()->SendRaw("GET /api/sess");
    if (i % 3 == 2) {
      // The header promises 100 bytes and one arrives, so the program is left waiting for 99 more.
      idle.back()->SendRaw(
          "POST /api/vote HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
          "application/json\r\nContent-Length: 100\r\n\r\n{");
    }
  }
  // The clock starts once all the connections are open, so the second allowed covers only the new
  // client's connection and its answer.
  const auto start = Clock::now();
  HttpReply reply = Fetch(port(), {.target = "/api/session"});
  EXPECT_EQ(reply.status, 401);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  // A vote goes through too, while they are all still open.
  EXPECT_EQ(Fetch(port(), school_->VoteRequest(20)).status, 200);
}

TEST_F(BadInputOverHttpTest, ClientsThatVanishMidRequestLeaveNoTrace) {
  const std::string vote = school_->VoteRequest(30).body;
  std::vector<std::thread> clients;
  for (int i = 0; i < 40; ++i) {
    // `i` is copied because the loop changes it while the threads run. `vote` is captured by
    // reference, which holds because every thread is joined before it goes out of scope.
    clients.emplace_back([&, i] {
      HttpConnection connection(port(), std::chrono::seconds(5));
      const std::string head =
          "POST /api/vote HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
          "application/json\r\nContent-Length: " +
          std::to_string(vote.size()) + "\r\n\r\n";
      if (i % 2 == 0) {
        // Even numbers cut 1 to 39 bytes while the header still announces the full length. The
        // vote must be at least 39 bytes long: the subtraction is unsigned, and a wrapped count
        // would make substr() return the whole vote, which could then be cast.
        connection.SendRaw(head + vote.substr(0, vote.size() - 1 - i));  // one byte short or more
      } else {
        // Without its last three characters the head stops after the "\r" of the Content-Length
        // line, so the blank line that ends the headers never arrives.
        connection.SendRaw(head.substr(0, head.size() - 3));  // mid-header
      }
    });  // the connection closes here
  }
  for (std::thread& client : clients) client.join();
  // None of those half votes was cast: the student can still vote, once.
  EXPECT_EQ(Fetch(port(), school_->VoteRequest(30)).status, 200);
  // The pair of requests proves both halves: had a cut vote been cast, the first would already get
  // 409, and had the first not been recorded, this one would get 200.
  EXPECT_EQ(Fetch(port(), school_->VoteRequest(30)).status, 409);

  // A whole vote whose sender leaves without reading the answer still counts,
  // exactly once.
  const long before = CountVotes(port(), cookie()).ballots;
  {
    // The block ends the connection's life as soon as the bytes are sent, with no call to
    // ReadReply.
    HttpConnection hasty(port());
    const std::string body = school_->VoteRequest(31).body;
    hasty.SendRaw(
        "POST /api/vote HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
        "application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // The client left without an answer, so the count is the only sign that the vote has been
  // handled. It is polled every 20 ms for up to 5 seconds, since the program may still be working
  // when the connection closes.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (CountVotes(port(), cookie()).ballots == before && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Exactly one more: the loop above stops at any change, so this check is what rules out a double
  // count.
  EXPECT_EQ(CountVotes(port(), cookie()).ballots, before + 1);
  // The 409 shows that the student was marked as well as the ballot stored, even though nobody
  // read the reply.
  EXPECT_EQ(Fetch(port(), school_->VoteRequest(31)).status, 409);
}

}  // namespace
}  // namespace pelmora::testing
