// A rehearsal against the real program: it outlives the program being
// killed, running and then ended, and its erasure leaves neither its
// ballots in the file nor its copies in respaldos/.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "api/api_fixture.h"
#include "election/election.h"
#include "harness/binary_harness.h"
#include "harness/json_reply.h"
#include "store/store.h"

namespace pelmora::testing {
namespace {

using api::testing::TempDir;
using nlohmann::json;

constexpr const char* kCastKey = "clave-del-simulacro-0001";

std::string VoteBody(const std::string& name, const std::string& choice,
                     const std::string& cast_key) {
  return R"({"studentId":")" + election::StudentID("6", "A", name) + R"(","choices":{"per":")" +
         choice + R"("},"castKey":")" + cast_key + "\"}";
}

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  return read.str();
}

// The copies made and on the disk, not one being written.
std::vector<std::string> Copies(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".db")) names.push_back(name);
  }
  return names;
}

class RehearsalOverHttpTest : public ::testing::Test {
 protected:
  void Restart(bool kill) {
    if (kill) app_->KillNow();
    app_.reset();
    app_ = RunningBinary::Start({.working_folder = folder_.path()});
    ASSERT_TRUE(app_->started()) << app_->failure();
    HttpReply login = app_->Post("/api/login", R"({"user":"profe","password":"clave-1"})");
    ASSERT_EQ(login.status, 200) << login.body;
    admin_ = SessionCookie(login);
  }
  HttpReply Rehearsal(const std::string& action) {
    return app_->Post("/api/rehearsal", R"({"action":")" + action + "\"}", admin_);
  }
  std::string State() { return Json(app_->Get("/api/rehearsal", admin_))["state"]; }

  TempDir folder_;
  std::unique_ptr<RunningBinary> app_;
  std::string admin_;
};

TEST_F(RehearsalOverHttpTest, ARehearsalOutlivesAKillAndIsErasedWithItsCopies) {
  app_ = RunningBinary::Start({.working_folder = folder_.path()});
  ASSERT_TRUE(app_->started()) << app_->failure();
  admin_ = FirstAdministrator(*app_);
  ASSERT_NE(admin_, "");
  ASSERT_EQ(app_->Post("/api/election",
                       R"({"title":"Gobierno escolar","positions":[{"id":"per","name":"Personero",)"
                       R"("candidates":[{"id":"candidata-ana","name":"Ana"},)"
                       R"({"id":"candidato-beto","name":"Beto"}]}]})",
                       admin_)
                .status,
            200);
  ASSERT_EQ(app_->Post("/api/roll",
                       R"({"students":[{"grade":"6","course":"A","name":"Eva"},)"
                       R"({"grade":"6","course":"A","name":"Iván"},)"
                       R"({"grade":"6","course":"A","name":"Olga"}]})",
                       admin_)
                .status,
            200);

  ASSERT_EQ(Rehearsal("start").status, 200);
  // This computer is a station.
  ASSERT_EQ(app_->Post("/api/vote", VoteBody("Eva", "candidato-beto", kCastKey)).status, 200);
  ASSERT_NO_FATAL_FAILURE(Restart(/*kill=*/true));
  EXPECT_EQ(State(), "running");
  EXPECT_NE(app_->Get("/api/ballot").body.find("\"rehearsal\":true"), std::string::npos);
  ASSERT_EQ(app_->Post("/api/vote", VoteBody("Olga", "", "clave-del-simulacro-0002")).status, 200);
  EXPECT_EQ(
      app_->Post("/api/vote", VoteBody("Eva", "candidata-ana", "clave-del-simulacro-0003")).status,
      409);

  ASSERT_EQ(Rehearsal("end").status, 200);
  // The closing copy is made by the program's own worker, at once.
  const std::filesystem::path respaldos = folder_.path() / "respaldos";
  for (int i = 0; i < 100 && Copies(respaldos).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(Copies(respaldos).size(), 1u) << ::testing::PrintToString(Copies(respaldos));
  ASSERT_NO_FATAL_FAILURE(Restart(/*kill=*/true));
  EXPECT_EQ(State(), "ended");
  json results = Json(app_->Get("/api/results", admin_));
  EXPECT_EQ(results["rehearsal"], true);
  EXPECT_EQ(results["total"], 2);
  EXPECT_EQ(app_->Post("/api/open", R"({"open":true})", admin_).status, 409);

  // Neither the choice's row, whose position and candidate stand side by
  // side in it alone, nor the digest kept beside the mark, may stay in the
  // file or its log.
  const std::string choice = "percandidato-beto";
  const std::string digest = store::CastDigest(kCastKey, {{"per", "candidato-beto"}});
  auto file = [&] {
    return Bytes(folder_.path() / "pelmora.db") + Bytes(folder_.path() / "pelmora.db-wal");
  };
  ASSERT_NE(file().find(choice), std::string::npos);
  ASSERT_NE(file().find(digest), std::string::npos);

  HttpReply erased = Rehearsal("erase");
  ASSERT_EQ(erased.status, 200) << erased.body;
  EXPECT_EQ(Json(erased)["erased"], 2);
  EXPECT_TRUE(Copies(respaldos).empty());
  EXPECT_EQ(file().find(choice), std::string::npos);
  EXPECT_EQ(file().find(digest), std::string::npos);

  // The day starts from an empty ballot box, its history from the one line.
  ASSERT_EQ(app_->Post("/api/open", R"({"open":true})", admin_).status, 200);
  json opening = Json(app_->Get("/api/opening", admin_));
  EXPECT_EQ(opening["ballots"], 0);
  ASSERT_EQ(opening["events"].size(), 2u) << opening;
  EXPECT_EQ(opening["events"][0]["kind"], "simulacro");
  EXPECT_EQ(opening["events"][0]["ballots"], 2);
  EXPECT_EQ(opening["events"][0]["user"], "profe");
  EXPECT_EQ(
      app_->Post("/api/vote", VoteBody("Eva", "candidata-ana", "clave-del-dia-000001")).status,
      200);
  EXPECT_EQ(Json(app_->Get("/api/participation", admin_))["voted"], 1);
  EXPECT_EQ(Rehearsal("start").status, 409);
}

}  // namespace
}  // namespace pelmora::testing
