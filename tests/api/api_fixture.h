// In-process fixture for the API: a real database file in a temp folder, the
// real Store and Manager, an Api on a clock the test moves, and a Router
// without front-end files. Requests go through Router::Dispatch with the
// remote address that each test chooses.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/api.h"
#include "auth/auth.h"
#include "backup/backup.h"
#include "db/db.h"
#include "election/election.h"
#include "http/router.h"
#include "http/web.h"
#include "store/store.h"

namespace pelmora::api::testing {

using http::WebFile;
using http::WebTree;
using nlohmann::json;

inline constexpr const char* kLoopback = "127.0.0.1:5000";
inline constexpr const char* kLanDevice = "192.168.1.50:41000";
inline constexpr const char* kLanHost = "192.168.1.50";

enum class Who { kNobody, kAdmin, kOperator, kJuror };

struct Reply {
  int status = 0;
  std::string body;
  json value;  // the body parsed, or null when it is no JSON
  Response raw;

  std::string error() const {
    return value.is_object() && value.contains("error") ? value["error"].get<std::string>() : "";
  }
};

// A made-up folder under the system's temp folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "api-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ApiTest : public ::testing::Test {
 protected:
  static constexpr const char* kAdminPassword = "clave-del-profe";
  static constexpr const char* kAssistantPassword = "clave-asistente";

  // Accounts are made once per suite into a template file, because hashing
  // a password takes tens of milliseconds; each test gets its own copy.
  static void SetUpTestSuite() {
    template_dir_ = new TempDir();
    auto database = db::Open((template_dir_->path() / "pelmora.db").string());
    ASSERT_TRUE(database.ok()) << database.status().message();
    auth::Manager manager(database.value());
    auto code = manager.CreateAdmin("profe", kAdminPassword);
    ASSERT_TRUE(code.ok()) << code.status().message();
    recovery_code_ = code.value();
    ASSERT_TRUE(manager.AddUser("ana", kAssistantPassword, "operador").ok());
    ASSERT_TRUE(manager.AddUser("juan", kAssistantPassword, "jurado").ok());
  }
  static void TearDownTestSuite() {
    delete template_dir_;
    template_dir_ = nullptr;
  }

  // Tests of a fresh installation override this.
  virtual bool WithAccounts() const { return true; }

  void SetUp() override {
    std::filesystem::path file = dir_.path() / "pelmora.db";
    if (WithAccounts()) {
      std::filesystem::copy_file(template_dir_->path() / "pelmora.db", file);
    }
    Start();
  }

  // Opens the file and builds the store and the API on it: at the start, and
  // again to stand for a restart of the program.
  void Start() {
    router_.reset();
    server_.reset();
    auth_.reset();
    store_.reset();
    database_.reset();
    auto database = db::Open((dir_.path() / "pelmora.db").string());
    ASSERT_TRUE(database.ok()) << database.status().message();
    database_ = database.value();
    store_ = std::make_shared<store::Store>(database.value());
    auth_ = std::make_shared<auth::Manager>(database.value());
    tokens_.clear();
    ApiOptions options;
    options.clock = [this] { return now_; };
    server_ = std::make_unique<Api>(store_, auth_, options);
    router_ = std::make_unique<Router>(WebTree(std::span<const WebFile>()));
    server_->RegisterRoutes(*router_);
  }

  // The token of a session of that account, signed in on first use.
  std::string Token(Who who) {
    static const std::map<Who, std::string> kUsers = {
        {Who::kAdmin, "profe"}, {Who::kOperator, "ana"}, {Who::kJuror, "juan"}};
    if (who == Who::kNobody) return "";
    auto cached = tokens_.find(who);
    if (cached != tokens_.end()) return cached->second;
    auth::LoginResult login =
        auth_->Login(kUsers.at(who), who == Who::kAdmin ? kAdminPassword : kAssistantPassword);
    EXPECT_TRUE(login.ok);
    tokens_[who] = login.token;
    return login.token;
  }

  Reply Send(const Request& request) {
    Reply reply;
    router_->Dispatch(request, reply.raw);
    reply.status = reply.raw.status;
    reply.body = std::string(reply.raw.Body());
    reply.value = json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (reply.value.is_discarded()) reply.value = nullptr;
    return reply;
  }

  Reply Call(const std::string& method, const std::string& path, const std::string& body = "",
             Who who = Who::kNobody, const std::string& remote = kLanDevice) {
    Request request;
    request.method = method;
    request.path = path;
    request.body = body;
    request.remote_addr = remote;
    request.headers.push_back({"Host", "localhost:8080"});
    if (who != Who::kNobody) request.headers.push_back({"Cookie", "sesion=" + Token(who)});
    return Send(request);
  }

  // One row of a table of refusals: what is sent, and the status and error
  // text expected back ("" for a reply that is no error).
  struct StatusCase {
    std::string method;
    std::string body;
    int status;
    std::string error;
  };

  // Sends every case to `path` as `who` from `remote` and checks each answer.
  void ExpectStatuses(const std::string& path, const std::vector<StatusCase>& cases, Who who,
                      const std::string& remote = kLanDevice) {
    for (const StatusCase& c : cases) {
      Reply reply = Call(c.method, path, c.body, who, remote);
      EXPECT_EQ(reply.status, c.status) << c.method << " " << path << " " << c.body;
      EXPECT_EQ(reply.error(), c.error) << c.method << " " << path << " " << c.body;
    }
  }

  // A titled election with two positions (one per grade), three courses and
  // a roll of four students; voting closed; the jury's check-in as asked.
  void SetUpElection(bool check_in = false) {
    std::vector<election::Position> positions = {
        Pos("personero", "Personero", "all", {Cand("p1", "Ana Pérez"), Cand("p2", "Luis Gómez")}),
        Pos("repre", "Representante", "grade",
            {Cand("r6", "Sara", "6", "A"), Cand("r7", "Tomás", "7", "A")})};
    ASSERT_TRUE(store_->SetBasics("Gobierno escolar 2026", positions, check_in).ok());
    ASSERT_TRUE(store_->SetCourses({{"6", "A"}, {"6", "B"}, {"7", "A"}}).ok());
    ASSERT_TRUE(store_->ImportRoll(Roll()).ok());
  }

  static election::Candidate Cand(std::string id, std::string name, std::string grade = "",
                                  std::string course = "") {
    election::Candidate candidate;
    candidate.ID = std::move(id);
    candidate.Name = std::move(name);
    candidate.Grade = std::move(grade);
    candidate.Course = std::move(course);
    return candidate;
  }
  static election::Position Pos(std::string id, std::string name, std::string scope,
                                std::vector<election::Candidate> candidates) {
    election::Position position;
    position.ID = std::move(id);
    position.Name = std::move(name);
    position.Scope = std::move(scope);
    position.Candidates = std::move(candidates);
    return position;
  }

  static std::vector<election::Student> Roll() {
    return {Student("6", "A", "Camila Ríos"), Student("6", "B", "Daniel Ortiz"),
            Student("7", "A", "Elena Suárez"), Student("7", "A", "Felipe Mora")};
  }

  static election::Student Student(std::string grade, std::string course, std::string name) {
    election::Student student;
    student.Grade = std::move(grade);
    student.Course = std::move(course);
    student.Name = std::move(name);
    return student;
  }

  static std::string StudentOf(const election::Student& student) {
    return election::StudentID(student.Grade, student.Course, student.Name);
  }

  void Open() { ASSERT_TRUE(store_->SetOpen(true).ok()); }

  // A ballot as a booth sends it: the student, the choices (JSON) and, when
  // given, the castKey field as raw JSON.
  static std::string BallotBody(const election::Student& student, const std::string& choices,
                                const std::string& cast_key_json = "") {
    return R"({"studentId":")" + StudentOf(student) + R"(","choices":)" + choices +
           (cast_key_json.empty() ? "" : ",\"castKey\":" + cast_key_json) + "}";
  }

  static inline TempDir* template_dir_ = nullptr;
  static inline std::string recovery_code_;

  TempDir dir_;
  std::shared_ptr<db::Database> database_;
  std::chrono::steady_clock::time_point now_ =
      std::chrono::steady_clock::time_point(std::chrono::hours(1000));
  std::shared_ptr<store::Store> store_;
  std::shared_ptr<auth::Manager> auth_;
  std::unique_ptr<Api> server_;
  std::unique_ptr<Router> router_;
  std::map<Who, std::string> tokens_;
};

// The election of SetUpElection, open, and ballots cast from this computer,
// which is always a station.
class VoteTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    SetUpElection();
    Open();
  }
  Reply Vote(const std::string& body) {
    return Call("POST", "/api/vote", body, Who::kNobody, kLoopback);
  }
};

// ApiTest with the automatic copies, into "respaldos" beside the file, on a
// clock the test moves; RunDue makes what is due.
class BackupsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    backup::Options options;
    options.folder = dir_.path() / "respaldos";
    options.copy = [this](const std::string& path) { return store_->Backup(path); };
    options.voting_open_in = store::Store::VotingOpenIn;
    options.ballots_in = store::Store::BallotsIn;
    options.rehearsal_in = store::Store::RehearsalIn;
    options.clock = [this] { return now_; };
    backups_ = std::make_shared<backup::AutoBackup>(std::move(options));
    ApiOptions server_options;
    server_options.backups = backups_;
    server_ = std::make_unique<Api>(store_, auth_, server_options);
    router_ = std::make_unique<Router>(WebTree(std::span<const WebFile>()));
    server_->RegisterRoutes(*router_);
  }
  std::vector<std::string> Copies() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "respaldos")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::shared_ptr<backup::AutoBackup> backups_;
  backup::Clock::time_point now_ = backup::Clock::now();
};

}  // namespace pelmora::api::testing
