// The real program, started the way a teacher starts it: in an empty folder,
// with a stub browser launcher.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/binary_harness.h"
#include "server/held_port.h"
#include "server/server.h"

namespace pelmora::server {
namespace {

using pelmora::testing::HttpReply;
using pelmora::testing::RunningBinary;

// Starts the built program as a separate process in each test and checks what its user would
// notice: the banner, the browser call, the database file, the served pages and the exit code. The
// tests first look at started(), because the other observations mean little if start-up failed;
// one test expects exactly that failure. Expected banners are built from the port the program
// reports, so most checks hold even when 8080 is busy. The browser record and the database file
// are read from outside the process, as side effects.
std::vector<std::string> ExpectedBanner(int port, const std::string& address) {
  const std::string p = std::to_string(port);
  return {
      "========================================",
      "   Pelmora",
      "----------------------------------------",
      "  Panel del docente:",
      "     http://localhost:" + p,
      "",
      "  Los estudiantes votan en:",
      "     http://" + address + ":" + p + "/votar",
      "========================================",
      "  (Deja esta ventana abierta durante la votación)",
  };
}

// The browser stub runs detached from the program: give it a moment.
std::vector<std::string> WaitForBrowserCalls(const RunningBinary& app) {
  // Polls at most 250 times with 20 ms pauses, about 5 seconds in all, and stops at the first
  // recorded call. On a timeout the list comes back empty, so the caller's matcher fails instead
  // of the test hanging.
  for (int attempt = 0; attempt < 250 && app.BrowserCalls().empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return app.BrowserCalls();
}

std::vector<std::string> TablesOf(const std::filesystem::path& file) {
  std::vector<std::string> tables;
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error and is not created by the check itself.
  // The caller then gets an empty list, which cannot equal the expected tables.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                       -1, &statement, nullptr);
    // A failed prepare leaves the statement null, which skips the loop; sqlite3_finalize accepts
    // null as well.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
  }
  // Outside the if on purpose: SQLite usually hands out a handle even when opening fails, and it
  // must still be closed.
  sqlite3_close(db);
  return tables;
}

TEST(BinaryTest, StartsWithTheBannerTheBrowserAndAFreshDatabase) {
  auto app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();

  EXPECT_EQ(app->banner(), ExpectedBanner(app->port(), LANIP()));
  // Under Wine, url.dll hands the browser the URL in its canonical form,
  // with the root path's "/", as a browser shows it anyway.
  const std::string panel = "http://localhost:" + std::to_string(app->port());
  EXPECT_THAT(WaitForBrowserCalls(*app),
              ::testing::ElementsAre(::testing::AnyOf(panel, panel + "/")));
  EXPECT_EQ(
      TablesOf(app->folder() / "pelmora.db"),
      (std::vector<std::string>{"accounts", "candidates", "courses", "elections", "meta",
                                "positions", "stations", "students", "vote_choices", "votes"}));
  EXPECT_EQ(app->StandardError(), "");
}

TEST(BinaryTest, ServesTheEmbeddedFrontEnd) {
  auto app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();
  HttpReply index = app->Get("/");
  // Only a 404 on the root counts as a build without pages and skips the test; any other status
  // but 200 is a failure.
  if (index.status == 404) GTEST_SKIP() << "this build embeds no front end";
  ASSERT_EQ(index.status, 200) << index.error;
  EXPECT_EQ(index.Header("Content-Type"), "text/html; charset=utf-8");

  // These paths must give the very bytes of the index page with status 200, even those under
  // /assets/ and /api/.
  for (const char* page : {"/votar", "/assets/", "/api/users/"}) {
    HttpReply reply = app->Get(page);
    EXPECT_EQ(reply.status, 200) << page;
    EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8") << page;
    EXPECT_EQ(reply.body, index.body) << page;
  }

  std::smatch script;
  // The script's path is taken from the page itself, so the test does not depend on the file name
  // the front end was built with. The match points into index.body, which must stay alive and
  // unchanged while script[1] is used.
  ASSERT_TRUE(std::regex_search(index.body, script, std::regex(R"re(src="(/assets/[^"]+\.js)")re")))
      << index.body;
  HttpReply asset = app->Get(script[1]);
  EXPECT_EQ(asset.status, 200);
  EXPECT_EQ(asset.Header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_FALSE(asset.body.empty());

  HttpReply redirect = app->Get("/index.html");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.Header("Location"), "./");
}

TEST(BinaryTest, ADatabaseThatCannotBeOpenedEndsStartUpBeforeTheBanner) {
  auto app = RunningBinary::Start({.prepare = [](const std::filesystem::path& folder) {
    // 4096 bytes of 'x' lack the header that SQLite files begin with, so SQLite rejects the file
    // as not being a database.
    std::ofstream(folder / "pelmora.db") << std::string(4096, 'x');
  }});
  EXPECT_FALSE(app->started());
  EXPECT_EQ(app->WaitForExit(), 1);
  EXPECT_TRUE(app->banner().empty());
  EXPECT_TRUE(app->BrowserCalls().empty());
  // regex_match must cover the whole output, so exactly one line is allowed: a date and time, a
  // message and a final line feed.
  EXPECT_TRUE(std::regex_match(app->StandardError(),
                               std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d [^\n]+\n)")))
      << app->StandardError();
}

using pelmora::testing::HeldPort;

TEST(BinaryTest, WithPort8080TakenBothAddressesNameTheNextPort) {
  HeldPort taken(8080);
  // The expected port is certain only if this test itself holds 8080 and 8081 is free, so any
  // other situation skips the test.
  if (!taken.held() || !platform::CanListen(8081)) {
    GTEST_SKIP() << "ports 8080 and 8081 are not both free on this machine now";
  }
  auto app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();
  EXPECT_EQ(app->port(), 8081);
  EXPECT_EQ(app->banner(), ExpectedBanner(8081, LANIP()));
}

}  // namespace
}  // namespace pelmora::server
