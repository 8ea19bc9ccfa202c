// Reporting and backup endpoints.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>

#include "api/api_fixture.h"
#include "audit/audit.h"

namespace pelmora::api::testing {
namespace {

using ReportsTest = ApiTest;

TEST_F(ReportsTest, ParticipationIsEmptyWithoutAnElection) {
  // The raw text is compared because it fixes null, and not an empty list, for the courses when
  // there is no election.
  EXPECT_EQ(Call("GET", "/api/participation", "", Who::kJuror).body,
            "{\"byCourse\":null,\"total\":0,\"voted\":0}\n");
}

TEST_F(ReportsTest, ResultsAndAuditAreWithheldWhileVotingIsOpen) {
  for (const char* path : {"/api/results", "/api/audit"}) {
    Reply none = Call("GET", path, "", Who::kJuror);
    EXPECT_EQ(none.status, 404) << path;
    EXPECT_EQ(none.error(), "no hay una elección creada") << path;
  }
  SetUpElection();
  Open();
  ASSERT_TRUE(
      store_->MarkAndVote(StudentOf(Roll()[0]), {{"personero", "p1"}, {"repre", "r6"}}).ok());

  // While voting is open the number of ballots is public, here 1, but the results are null. The
  // audit has no such partial answer and is refused outright with 409.
  EXPECT_EQ(Call("GET", "/api/results", "", Who::kJuror).body,
            "{\"open\":true,\"results\":null,\"title\":\"Gobierno escolar 2026\",\"total\":1}\n");
  Reply audit = Call("GET", "/api/audit", "", Who::kJuror);
  EXPECT_EQ(audit.status, 409);
  EXPECT_EQ(audit.error(), "los resultados y el acta están disponibles cuando cierres la votación");

  Reply turnout = Call("GET", "/api/participation", "", Who::kOperator);
  EXPECT_EQ(turnout.value["total"], 4);
  EXPECT_EQ(turnout.value["voted"], 1);
  // A find that returns 0 means the body starts with this text. Parsing would lose the order of
  // the fields, which is not alphabetical inside a course.
  EXPECT_EQ(turnout.body.find("{\"byCourse\":[{\"grade\":\"6\",\"course\":\"A\",\"voted\":1,"
                              "\"total\":1}"),
            0u);

  ASSERT_TRUE(store_->SetOpen(false).ok());
  Reply results = Call("GET", "/api/results", "", Who::kJuror);
  EXPECT_EQ(results.value["open"], false);
  ASSERT_EQ(results.value["results"].size(), 2u);
  EXPECT_EQ(results.value["results"][0]["name"], "Personero");

  Reply report = Call("GET", "/api/audit", "", Who::kJuror);
  ASSERT_EQ(report.status, 200);
  // The seal is computed again from the stored election, so the report can't pass with one taken
  // from older data.
  EXPECT_EQ(report.value["seal"], audit::Seal(*store_->Get()));
  EXPECT_EQ(report.value["votesEmitted"], 1);
}

// The sqlite3 program, say: a connection of its own, which the store's
// writes never pass through.
void ChangeBehindTheProgram(const std::filesystem::path& file, const char* sql) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
  // The program's own connection may hold a lock on the same file, so this one waits up to five
  // seconds before it gives up with a busy error.
  sqlite3_busy_timeout(other, 5000);
  char* error = nullptr;
  // All statements in the text run in order, and the first error stops the rest. The message is
  // allocated by SQLite and must go back through sqlite3_free, which accepts the null left after a
  // success.
  EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(other);
}

TEST_F(ReportsTest, KeptRepliesFollowAChangeMadeByAnotherProgram) {
  SetUpElection();
  Open();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(
        store_->MarkAndVote(StudentOf(Roll()[i]), {{"personero", "p1"}, {"repre", "r6"}}).ok());
  }
  ASSERT_TRUE(store_->SetOpen(false).ok());
  const std::vector<std::string> paths = {"/api/audit",         "/api/results", "/api/election",
                                          "/api/participation", "/api/roll",    "/api/ballot"};
  std::map<std::string, std::string> before;
  for (const std::string& path : paths) {
    before[path] = Call("GET", path, "", Who::kAdmin).body;
    // Asking twice without a change must give the same text. Otherwise the differences found after
    // the outside change would prove nothing.
    ASSERT_EQ(Call("GET", path, "", Who::kAdmin).body, before[path]) << path << " is kept";
  }
  EXPECT_EQ(json::parse(before["/api/audit"])["votesEmitted"], 2);

  // The choices go before the vote because both statements look up the lowest vote id; once that
  // vote is gone, the same lookup would find the next one. The other updates alter voters, student
  // names and position names, so each of the six replies has something that must change.
  ChangeBehindTheProgram(dir_.path() / "pelmora.db",
                         "DELETE FROM vote_choices WHERE vote_id=(SELECT MIN(id) FROM votes);"
                         "DELETE FROM votes WHERE id=(SELECT MIN(id) FROM votes);"
                         "UPDATE students SET has_voted=0, name=name||' B' WHERE has_voted=1;"
                         "UPDATE positions SET name=name||' B';");
  for (const std::string& path : paths) {
    EXPECT_NE(Call("GET", path, "", Who::kAdmin).body, before[path]) << path;
  }
  Reply audit = Call("GET", "/api/audit", "", Who::kAdmin);
  // Two ballots were cast and one was deleted from outside: 2 - 1 = 1. The seal must follow the
  // file as well.
  EXPECT_EQ(audit.value["votesEmitted"], 1);
  EXPECT_EQ(audit.value["seal"], audit::Seal(*store_->Get()));
}

// A closed election gives a list even with nothing in it. Null is kept for an election whose
// results are withheld.
TEST_F(ReportsTest, AClosedElectionWithoutPositionsHasAnEmptyListOfResults) {
  ASSERT_TRUE(store_->SetBasics("Sin cargos", {}).ok());
  EXPECT_EQ(Call("GET", "/api/results", "", Who::kJuror).body,
            "{\"open\":false,\"results\":[],\"title\":\"Sin cargos\",\"total\":0}\n");
}

// TMPDIR points to a "sys" folder inside the test's own directory, so a temporary file left behind
// by a download can be seen. Files the tests write themselves go beside that folder and are not
// counted.
class BackupTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The value is copied at once, since the pointer from getenv may stop being valid after
    // setenv.
    const char* previous = getenv("TMPDIR");
    if (previous) previous_tmpdir_ = previous;
    std::filesystem::create_directory(tmp_.path() / "sys");
    setenv("TMPDIR", (tmp_.path() / "sys").c_str(), 1);
  }
  // The environment belongs to the whole process, so a changed TMPDIR would reach later tests. A
  // variable that was unset before is removed again, not set to an empty text.
  void TearDown() override {
    if (previous_tmpdir_)
      setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // It looks in the fixed folder and not in the current TMPDIR, so it still works when a test has
  // pointed the variable elsewhere.
  std::vector<std::string> LeftInTemp() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path() / "sys")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempDir tmp_;
  std::optional<std::string> previous_tmpdir_;
};

TEST_F(BackupTest, TheAdministratorDownloadsAWholeDatabaseAndNoCopyStays) {
  SetUpElection();
  Reply refused = Call("GET", "/api/backup", "", Who::kOperator);
  EXPECT_EQ(refused.status, 403);

  Reply download = Call("GET", "/api/backup", "", Who::kAdmin);
  ASSERT_EQ(download.status, 200) << download.body;
  std::map<std::string, std::string> headers(download.raw.headers.begin(),
                                             download.raw.headers.end());
  EXPECT_EQ(headers["Content-Type"], "application/octet-stream");
  EXPECT_EQ(headers["Content-Disposition"], "attachment; filename=\"pelmora-backup.db\"");
  // The header's 16 bytes end in a zero byte. The explicit length keeps it in the string, which
  // would otherwise stop at 15.
  EXPECT_EQ(download.body.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
  EXPECT_TRUE(LeftInTemp().empty());

  std::filesystem::path copy = tmp_.path() / "copy.db";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the database is opened from it.
  std::ofstream(copy, std::ios::binary) << download.body;
  auto opened = db::Open(copy.string());
  ASSERT_TRUE(opened.ok());
  store::Store restored(opened.value());
  EXPECT_EQ(restored.Get()->Roll.size(), 4u);
  EXPECT_EQ(restored.Get()->Title, "Gobierno escolar 2026");
}

TEST_F(BackupTest, ATempFolderThatCannotBeUsedIsAServerError) {
  // A temp folder that does not exist: the file cannot even be created.
  setenv("TMPDIR", (tmp_.path() / "missing").c_str(), 1);
  Reply missing = Call("GET", "/api/backup", "", Who::kAdmin);
  EXPECT_EQ(missing.status, 500);
  EXPECT_FALSE(missing.error().empty());

  // The failed backup must not have fallen back to the usual folder and left a file there.
  EXPECT_TRUE(LeftInTemp().empty());
}

}  // namespace
}  // namespace pelmora::api::testing
