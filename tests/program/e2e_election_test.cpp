// A whole election against the real program over HTTP: the first
// administrator, assistants, set-up, roll, voting, results, audit, backup.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "election/election.h"
#include "harness/binary_harness.h"
#include "harness/json_reply.h"
#include "harness/live_school.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

// The output of a command, or "" when it could not run.
std::string RunCommand(const std::string& command) {
  // Only standard output is collected. What a command writes to standard error is not in the
  // result, so a command the shell cannot find also gives "".
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  size_t read;
  // Each block is appended by the count fread returned, because the last block is normally shorter
  // than 4096 bytes and the buffer holds no closing zero.
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), read);
  // The exit status is dropped, so callers must judge a command by its output alone.
  pclose(pipe);
  return output;
}

// Puts choices into the body as it stands, so it must already be a JSON object: {"per":"c1"} picks
// a candidate and {"per":""} leaves the position blank. The student is named by the ID that
// StudentID derives from grade, course and name, which must match the roll.
std::string VoteBody(const std::string& grade, const std::string& course, const std::string& name,
                     const std::string& choices) {
  return R"({"studentId":")" + election::StudentID(grade, course, name) + R"(","choices":)" +
         choices + "}";
}

// Each test gets a temporary folder of its own and a program started with TMPDIR pointing there,
// so any backup file left behind can be found without looking at the rest of /tmp.
class ElectionOverHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/e2e-tmp-XXXXXX";
    tmp_ = mkdtemp(pattern);
    // Copied into a string before setenv runs, since the pointer from getenv need not stay valid
    // once the variable changes.
    if (const char* previous = getenv("TMPDIR")) previous_tmpdir_ = previous;
    // The program inherits it: backups go through this folder.
    setenv("TMPDIR", tmp_.c_str(), 1);
    app_ = RunningBinary::Start();
    ASSERT_TRUE(app_->started()) << app_->failure();
  }
  void TearDown() override {
    // The program's handle goes first because the harness keeps its folder under tmp_, which is
    // deleted at the end.
    app_.reset();
    // The environment belongs to the whole test process. Without this, the next test would start
    // with TMPDIR naming a deleted folder.
    if (previous_tmpdir_)
      setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(tmp_);
  }

  // Checks with EXPECT because ASSERT cannot be used in a function that returns a value. After a
  // refused sign-in the test is marked failed but goes on.
  std::string SignIn(const std::string& user, const std::string& password) {
    HttpReply login =
        app_->Post("/api/login", R"({"user":")" + user + R"(","password":")" + password + "\"}");
    EXPECT_EQ(login.status, 200) << login.body;
    return SessionCookie(login);
  }

  // Looks at the top level of the folder only, not inside subfolders.
  std::vector<std::string> PelmoraFilesInTemp() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_)) {
      std::string name = entry.path().filename().string();
      // The harness keeps its own folder here too; backups are files.
      if (name.starts_with("pelmora-") && !entry.is_directory()) names.push_back(name);
    }
    return names;
  }

  std::filesystem::path tmp_;
  // Empty when TMPDIR was not set at all, which TearDown must tell apart from a variable set to an
  // empty string.
  std::optional<std::string> previous_tmpdir_;
  std::unique_ptr<RunningBinary> app_;
};

// The steps build on each other: the roll of six and the three votes cast here are the numbers
// that the results, the audit and the backup are checked against.
TEST_F(ElectionOverHttpTest, AWholeElectionFromFirstRunToBackup) {
  // First run: the administrator is created from this computer.
  EXPECT_EQ(app_->Get("/api/account").body, "{\"hasAdmin\":false}\n");
  HttpReply account = app_->Post("/api/account", R"({"user":"profe","password":"clave-1"})");
  ASSERT_EQ(account.status, 200) << account.body;
  EXPECT_TRUE(Json(account)["recoveryCode"].is_string());
  const std::string admin = SignIn("profe", "clave-1");
  // rfind with position 0 can match only at the start, so this is a prefix check.
  ASSERT_EQ(admin.rfind("sesion=", 0), 0u);
  EXPECT_EQ(app_->Get("/api/session", admin).body, "{\"role\":\"admin\"}\n");

  // Assistants.
  EXPECT_EQ(
      app_->Post("/api/users", R"({"user":"ana","password":"op","role":"operador"})", admin).status,
      200);
  EXPECT_EQ(
      app_->Post("/api/users", R"({"user":"juan","password":"ju","role":"jurado"})", admin).status,
      200);
  const std::string operador = SignIn("ana", "op");
  const std::string jurado = SignIn("juan", "ju");
  // The operador may open and close the voting further down, but may not create an election.
  EXPECT_EQ(app_->Post("/api/elections", "", operador).status, 403);

  // Set-up.
  ASSERT_EQ(app_->Post("/api/elections", "", admin).status, 200);
  HttpReply saved = app_->Post("/api/election",
                               R"({"title":"Gobierno escolar","positions":[)"
                               R"({"id":"per","name":"Personero","scope":"all","candidates":[)"
                               R"({"id":"c1","name":"Ana"},{"id":"c2","name":"Beto"}]}]})",
                               admin);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_TRUE(Json(saved)["votes"].is_null());
  // Only 6 A and 6 B are declared, which is what later makes 7 C a warning in the roll.
  EXPECT_EQ(app_->Post("/api/courses",
                       R"({"courses":[{"grade":"6","name":"A"},{"grade":"6","name":"B"}]})", admin)
                .body,
            "{\"total\":2}\n");

  // Opening is refused without a roll.
  HttpReply early = app_->Post("/api/open", R"({"open":true})", operador);
  EXPECT_EQ(early.status, 409);
  EXPECT_EQ(ErrorOf(early), "necesitas cargar el padrón de estudiantes");

  std::string students = R"({"students":[)";
  for (int i = 0; i < 5; ++i) {
    // Each of these five entries ends in a comma, which is valid only because the student of 7 C
    // is appended last.
    students += R"({"grade":"6","course":"A","name":"Alumno )" + std::to_string(i) + "\"},";
  }
  students += R"({"grade":"7","course":"C","name":"Nuevo"}]})";
  HttpReply roll = app_->Post("/api/roll", students, admin);
  // A course that was not declared is reported but does not stop the roll: five students of 6 A
  // and one of 7 C make 6.
  EXPECT_EQ(roll.body, "{\"total\":6,\"warnings\":[\"7 C\"]}\n");

  // The same request that got 409 above succeeds now that there is a roll.
  EXPECT_EQ(app_->Post("/api/open", R"({"open":true})", operador).body, "{\"open\":true}\n");

  // Votes: this computer is a station.
  const std::string first = VoteBody("6", "A", "Alumno 0", R"({"per":"c1"})");
  EXPECT_EQ(app_->Post("/api/vote", first).body, "{\"status\":\"ok\"}\n");
  HttpReply again = app_->Post("/api/vote", first);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(ErrorOf(again), "ese estudiante ya votó");

  // Twenty stations submit the same student at once.
  const std::string same = VoteBody("6", "A", "Alumno 1", R"({"per":"c2"})");
  // Sized before the threads start and never resized, so each thread writes to its own element and
  // no lock is needed.
  std::vector<int> statuses(20);
  std::vector<std::thread> stations;
  for (int& status : statuses) {
    stations.emplace_back([&, &status = status] { status = app_->Post("/api/vote", same).status; });
  }
  // All threads must have finished before the statuses are counted.
  for (std::thread& station : stations) station.join();
  // One request wins and the other 19 are told the student has voted. Two 200s would mean a
  // student counted twice.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 19);

  // A ballot for a candidate the election does not have is refused.
  HttpReply invalid = app_->Post("/api/vote", VoteBody("6", "A", "Alumno 2", R"({"per":"zz"})"));
  EXPECT_EQ(invalid.status, 400);
  EXPECT_FALSE(ErrorOf(invalid).empty());
  // The refused ballot did not use up the student's vote: the same student can still vote, here
  // with an empty choice, which is a blank vote.
  EXPECT_EQ(app_->Post("/api/vote", VoteBody("6", "A", "Alumno 2", R"({"per":""})")).status, 200);

  // Results are withheld while voting is open.
  EXPECT_EQ(app_->Get("/api/results", jurado).body,
            "{\"open\":true,\"results\":null,\"title\":\"Gobierno escolar\",\"total\":3}\n");
  HttpReply withheld = app_->Get("/api/audit", jurado);
  EXPECT_EQ(withheld.status, 409);
  // Three have voted: Alumno 0, Alumno 1 once out of twenty attempts, and Alumno 2 with the blank
  // vote.
  EXPECT_EQ(Json(app_->Get("/api/participation", jurado))["voted"], 3);
  EXPECT_TRUE(Json(app_->Get("/api/election", jurado))["votes"].is_null());

  // Close and count.
  EXPECT_EQ(app_->Post("/api/open", R"({"open":false})", operador).body, "{\"open\":false}\n");
  json results = Json(app_->Get("/api/results", jurado));
  EXPECT_EQ(results["open"], false);
  ASSERT_EQ(results["results"].size(), 1u);
  // This is Alumno 2's empty choice.
  EXPECT_EQ(results["results"][0]["blank"], 1);
  json report = Json(app_->Get("/api/audit", jurado));
  ASSERT_TRUE(report["seal"].is_string());
  const std::string seal = report["seal"];
  // Together with the next check: exactly 64 characters, all of them lowercase hexadecimal digits.
  EXPECT_EQ(seal.size(), 64u);
  EXPECT_EQ(seal.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(report["votesEmitted"], 3);
  EXPECT_EQ(Json(app_->Get("/api/audit", admin))["seal"], seal);  // recomputed, the same

  // Backup: only the administrator; the copy opens with sqlite3; no file stays.
  EXPECT_EQ(app_->Get("/api/backup", jurado).status, 403);
  HttpReply backup = app_->Get("/api/backup", admin);
  ASSERT_EQ(backup.status, 200);
  EXPECT_EQ(backup.Header("Content-Disposition"), "attachment; filename=\"pelmora-backup.db\"");
  EXPECT_EQ(backup.Header("Content-Type"), "application/octet-stream");
  EXPECT_TRUE(PelmoraFilesInTemp().empty());
  std::filesystem::path copy = tmp_ / "copy.db";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before sqlite3 opens it.
  std::ofstream(copy, std::ios::binary) << backup.body;
  // Needs the sqlite3 command on the machine; without it the output is "" and the comparison
  // fails. The expected lines are the integrity check, the 6 students of the roll and the 3 votes.
  EXPECT_EQ(RunCommand("sqlite3 " + copy.string() +
                       " 'PRAGMA integrity_check; SELECT count(*) FROM students; "
                       "SELECT count(*) FROM votes;'"),
            "ok\n6\n3\n");
}

TEST_F(ElectionOverHttpTest, BrokenBodiesOverHttpGetAJsonError) {
  const std::string admin = FirstAdministrator(*app_);
  ASSERT_NE(admin, "");
  // The body is a std::string because one of the cases is built at run time.
  struct Case {
    const char* path;
    std::string body;
    int status;
    const char* error;
  };
  // The cases cover JSON cut short, 50000 nested arrays, a number or an array where a string
  // belongs, and a body that is not JSON at all.
  const Case cases[] = {
      {"/api/login", "{\"user\":\"pro", 400, "datos inválidos"},
      {"/api/election", std::string(50000, '['), 400, "datos inválidos"},
      {"/api/courses", R"({"courses":[{"grade":6,"name":"A"}]})", 400, "datos inválidos"},
      {"/api/stations", "<xml/>", 400, "falta la IP"},
      {"/api/vote", R"({"studentId":["x"]})", 400, "datos inválidos"},
  };
  for (const Case& c : cases) {
    HttpReply reply = app_->Post(c.path, c.body, admin);
    EXPECT_EQ(reply.status, c.status) << c.path;
    EXPECT_EQ(ErrorOf(reply), c.error) << c.path;
  }
  // Still null, so the refused election body stored nothing.
  EXPECT_EQ(app_->Get("/api/election", admin).body, "null\n");
}

// A booth that lost the answer to its vote sends it again under the same
// key: counted once, answered as the first time, even by the program started
// again on the same file; a malformed key casts nothing.
TEST_F(ElectionOverHttpTest, ABallotSentAgainUnderItsKeyIsAnsweredAsTheFirstTimeAfterARestart) {
  // A named folder that outlives the program, so that a second program can be started on the same
  // data.
  const std::filesystem::path folder = tmp_ / "keyed";
  std::filesystem::create_directories(folder);
  app_ = RunningBinary::Start({.working_folder = folder});
  ASSERT_TRUE(app_->started()) << app_->failure();
  School school = SeedSchool(
      app_->port(), {.students = 6, .courses = 6, .grade_positions = 1, .school_candidates = {2}});
  ASSERT_TRUE(school.error.empty()) << school.error;
  // Parsed once so that every attempt below carries the same ballot and differs only in its
  // castKey.
  const json ballot = json::parse(school.VoteRequest(0).body);
  auto send = [&](const std::string& key) {
    json body = ballot;
    body["castKey"] = key;
    return app_->Post("/api/vote", body.dump());
  };
  HttpReply malformed = send("corta");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_FALSE(ErrorOf(malformed).empty());
  const std::string key = "llave-del-voto_0001";
  HttpReply first = send(key);
  ASSERT_EQ(first.status, 200) << first.body;

  // Reset before the next start: in a plain assignment the new program would be started while the
  // old handle still existed, and both would use the same folder.
  app_.reset();
  app_ = RunningBinary::Start({.working_folder = folder});
  ASSERT_TRUE(app_->started()) << app_->failure();
  // Without the remembered key this would be a 409, since the student has already voted.
  HttpReply again = send(key);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  // A different key makes it a second vote by the same student, not a repeat of the first.
  HttpReply other = send("llave-del-voto_0002");
  EXPECT_EQ(other.status, 409);
  EXPECT_EQ(ErrorOf(other), "ese estudiante ya votó");
  VoteCounts counts = CountVotes(app_->port(), SignInAsAdmin(app_->port()));
  // Four requests were sent, and only the first with a valid key added a ballot.
  EXPECT_EQ(counts.ballots, 1);
  EXPECT_EQ(counts.marked, 1);
}

}  // namespace
}  // namespace pelmora::testing
