// The real program, started the way a teacher starts it: in an empty folder,
// with a stub browser launcher.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/binary_harness.h"
#include "harness/held_port.h"
#include "startup/startup.h"

namespace pelmora::api {
namespace {

using pelmora::testing::HttpReply;
using pelmora::testing::RunningBinary;

// Runs the built program as a process of its own and checks what a user meets: the banner, the
// browser call, the tables, the served pages and the ways in which start-up ends early. A test
// normally starts the program through RunningBinary and checks started() before it reads anything
// else. The read-only case goes through RunInReadOnlyFolder instead, because the program must run
// inside a mount made just for it. The banner is compared whole, line by line, so a change to its
// wording or blank line must be made here too.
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
  // Polls up to 250 times, 20 ms apart, so about five seconds at most. When no call comes, the
  // empty list goes back and the caller's matcher reports it.
  for (int attempt = 0; attempt < 250 && app.BrowserCalls().empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return app.BrowserCalls();
}

// Opens the file read-only, so a missing file is not created. A file that cannot be opened gives
// an empty list.
std::vector<std::string> TablesOf(const std::filesystem::path& file) {
  std::vector<std::string> tables;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    // SQLite reserves names beginning with sqlite_ for its own tables, which are left out. Sorting
    // by name lets the caller compare with a fixed list.
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                       -1, &statement, nullptr);
    // A failed prepare leaves the statement null: the loop is skipped, and finalizing null does
    // nothing.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return tables;
}

TEST(BinaryTest, StartsWithTheBannerTheBrowserAndAFreshDatabase) {
  auto app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();

  // LANIP() is worked out here in the test process; it matches because the program runs on the
  // same machine.
  EXPECT_EQ(app->banner(), ExpectedBanner(app->port(), startup::LANIP()));
  // Under Wine, url.dll hands the browser the URL in its canonical form,
  // with the root path's "/", as a browser shows it anyway.
  const std::string panel = "http://localhost:" + std::to_string(app->port());
  EXPECT_THAT(WaitForBrowserCalls(*app),
              ::testing::ElementsAre(::testing::AnyOf(panel, panel + "/")));
  // The list must stay in alphabetical order to match the query, and a table added to the program
  // must be added here.
  EXPECT_EQ(
      TablesOf(app->folder() / "pelmora.db"),
      (std::vector<std::string>{"accounts", "candidates", "courses", "elections", "meta",
                                "opening_records", "paper_counts", "positions", "rehearsals",
                                "stations", "students", "vote_choices", "votes", "voting_events"}));
  EXPECT_EQ(app->StandardError(), "");
  // The check that the folder takes new files leaves nothing behind.
  for (const auto& entry : std::filesystem::directory_iterator(app->folder())) {
    // A prefix is checked rather than the full name, because SQLite may keep -wal and -shm files
    // beside the database.
    EXPECT_TRUE(entry.path().filename().string().starts_with("pelmora.db")) << entry.path();
  }
}

TEST(BinaryTest, ServesTheEmbeddedFrontEnd) {
  auto app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();
  HttpReply index = app->Get("/");
  // Only a 404 skips the test; another wrong status fails on the next line.
  if (index.status == 404) GTEST_SKIP() << "this build embeds no front end";
  ASSERT_EQ(index.status, 200) << index.error;
  EXPECT_EQ(index.Header("Content-Type"), "text/html; charset=utf-8");

  // These paths, even those under /assets/ and /api/, must answer 200 with the very bytes of the
  // index page.
  for (const char* page : {"/votar", "/assets/", "/api/users/"}) {
    HttpReply reply = app->Get(page);
    EXPECT_EQ(reply.status, 200) << page;
    EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8") << page;
    EXPECT_EQ(reply.body, index.body) << page;
  }

  std::smatch script;
  // The script's path is read from the page, so the test holds whatever the built file is called.
  // The match points into index.body, which must outlive it.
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
    // These 4096 bytes lack SQLite's file header, so SQLite refuses them as no database.
    std::ofstream(folder / "pelmora.db") << std::string(4096, 'x');
  }});
  EXPECT_FALSE(app->started());
  EXPECT_EQ(app->WaitForExit(), 1);
  EXPECT_TRUE(app->banner().empty());
  EXPECT_TRUE(app->BrowserCalls().empty());
  // The pattern must match the entire error output, so a second line would fail as well as a
  // missing time stamp.
  EXPECT_TRUE(std::regex_match(app->StandardError(),
                               std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d [^\n]+\n)")))
      << app->StandardError();
}

struct ProgramRun {
  int status = -1;     // exit status; -1 when it did not end by itself
  std::string output;  // standard output and error, in order
};

// Runs the program in `folder` made read-only by a bind mount in a private
// mount namespace (root ignores permission bits, not a read-only mount), with
// a browser launcher that does nothing. Nothing when no such mount can be made.
std::optional<ProgramRun> RunInReadOnlyFolder(const std::filesystem::path& folder) {
  // The stub lies beside the folder, not in it, so the folder's contents stay as the caller made
  // them.
  const std::filesystem::path stubs = folder.parent_path() / "bin";
  std::filesystem::create_directories(stubs);
  std::ofstream(stubs / "xdg-open") << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(stubs / "xdg-open", std::filesystem::perms::owner_all);
  // The paths reach the inner shell as $1, $2 and $3, so spaces and accents survive, but they must
  // hold no single quote. Binding the folder onto itself first makes it a mount point, so the
  // remount turns only that mount read-only. The exec hands the program's exit status straight on.
  const std::string command =
      "timeout 20 unshare -m --propagation private sh -c '"
      "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" || exit 90; "
      "cd \"$1\" && PATH=\"$2:$PATH\" exec \"$3\"' sh '" +
      folder.string() + "' '" + stubs.string() + "' '" + pelmora::testing::BinaryPath().string() +
      "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  ProgramRun run;
  char chunk[4096];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, got);
  const int status = pclose(pipe);
  // 90 is the inner script's own mark for a mount that failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 90) return std::nullopt;
  // timeout exits with 124 when it had to stop the command, which becomes -1; a program that exits
  // with 1 gives 1.
  run.status = WEXITSTATUS(status) == 124 ? -1 : WEXITSTATUS(status);
  return run;
}

// The table matters: SQLite writes nothing to a new file until something is stored, so opening
// alone would leave no real database.
void MakeElectionFile(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)", nullptr, nullptr,
               nullptr);
  sqlite3_close(db);
}

TEST(BinaryTest, AReadOnlyFolderEndsStartUpWithAdviceBeforeTheBanner) {
  // The read-only mount is made for a program started straight from a shell;
  // under Wine the folder would read as a drive path besides.
  if (pelmora::testing::BinaryPath().extension() == ".exe") {
    GTEST_SKIP() << "run against the Linux program only";
  }
  struct Case {
    const char* what;
    bool with_database;
  };
  for (const Case& c : {Case{"an empty folder", false}, Case{"a folder with pelmora.db", true}}) {
    // mkdtemp replaces the XXXXXX in place, so root_text names the real folder afterwards.
    std::string root_text = (std::filesystem::temp_directory_path() / "pelmora-ro-XXXXXX").string();
    ASSERT_NE(mkdtemp(root_text.data()), nullptr);
    const std::filesystem::path folder = std::filesystem::path(root_text) / "Descargas con ñ";
    std::filesystem::create_directories(folder);
    // Resolved while the folder still exists, since canonical() throws for a missing path.
    const std::string folder_name = std::filesystem::canonical(folder).string();
    if (c.with_database) MakeElectionFile(folder / "pelmora.db");

    std::optional<ProgramRun> run = RunInReadOnlyFolder(folder);
    // Removed before the checks, so neither a skip nor a failure leaves the folder behind.
    std::filesystem::remove_all(root_text);
    if (!run) GTEST_SKIP() << "no read-only bind mount can be made here (root is needed)";

    EXPECT_EQ(run->status, 1) << c.what << ": " << run->output;
    const std::string advice =
        "Pelmora no puede guardar sus datos (pelmora.db) en la carpeta «" + folder_name +
        "», porque no se puede escribir en ella. Copia el programa pelmora a una carpeta tuya, por "
        "ejemplo Documentos, e inícialo desde allí.";
    EXPECT_TRUE(
        std::regex_match(run->output, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ([^\n]+)\n)")))
        << c.what << ": " << run->output;
    // Compared as plain text, so the advice's dots and parentheses need no escaping.
    EXPECT_TRUE(run->output.ends_with(" " + advice + "\n")) << c.what << ": " << run->output;
  }
}

using pelmora::testing::HeldPort;

TEST(BinaryTest, WithPort8080TakenBothAddressesNameTheNextPort) {
  HeldPort taken(8080);
  // The test expects exactly 8081, so that port must be free as well as 8080 being held by the
  // test.
  if (!taken.held() || !platform::CanListen(8081)) {
    GTEST_SKIP() << "ports 8080 and 8081 are not both free on this machine now";
  }
  auto app = RunningBinary::Start();
  ASSERT_TRUE(app->started()) << app->failure();
  EXPECT_EQ(app->port(), 8081);
  EXPECT_EQ(app->banner(), ExpectedBanner(8081, startup::LANIP()));
}

}  // namespace
}  // namespace pelmora::api
