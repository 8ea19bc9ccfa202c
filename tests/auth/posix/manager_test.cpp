/*
 * Runs the account manager against a real database file and checks both what it answers and what
 * it leaves in the tables. Tests act through the manager, then read the accounts and meta rows
 * directly, often comparing a snapshot taken before a refused call with one taken after it.
 * Sessions are followed by token: signing in creates one, while logging out, deleting the account,
 * recovering the administrator or passing the session cap ends it. The later tests cover
 * overlapping threads and random sources that stall or fail.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "auth/auth.h"
#include "auth/broken_random.h"
#include "db/db.h"

namespace pelmora::auth {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::regex kRecoveryCodeShape("[A-HJKMNP-Z2-9]{4}-[A-HJKMNP-Z2-9]{4}-[A-HJKMNP-Z2-9]{4}");

// A manager on a fresh database file in its own temp folder.
class ManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string, and
    // it holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "pelmora-auth-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    auto opened = db::Open((dir_ / "pelmora.db").string());
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    db_ = opened.value();
    manager_ = std::make_unique<Manager>(db_);
  }
  void TearDown() override {
    // The manager goes before the fixture's hold on the database, and both go before the folder
    // with the database file is removed.
    manager_.reset();
    db_.reset();
    fs::remove_all(dir_);
  }

  // Every row of a fixed query of four columns, each as text.
  Rows Query(const char* sql) {
    db::Conn conn = db_->Lock();
    // Declared after the connection, so it is destroyed before the connection is given back.
    db::Statement statement = conn.Prepare(sql);
    Rows rows;
    // The loop stops both at the end of the rows and on an error. The status check after it tells
    // the two apart, so a failed query does not pass for an empty table.
    while (statement.Next() == db::Statement::Step::kRow) {
      std::vector<std::string> row;
      for (int column = 0; column < 4; ++column) {
        row.push_back(statement.Text(column));
      }
      rows.push_back(row);
    }
    EXPECT_TRUE(statement.status().ok()) << statement.status().message();
    return rows;
  }
  Rows Accounts() { return Query("SELECT user, salt, hash, role FROM accounts ORDER BY user"); }
  // The two blank columns pad the result to the four that Query reads. Sorting by key puts
  // recovery_hash at index 0 and recovery_salt at index 1.
  Rows Meta() { return Query("SELECT k, v, '', '' FROM meta ORDER BY k"); }

  std::string CreateAdmin(const std::string& user, const std::string& password) {
    Result<std::string> code = manager_->CreateAdmin(user, password);
    EXPECT_TRUE(code.ok()) << code.status().message();
    return code.value();
  }
  std::string SignIn(const std::string& user, const std::string& password) {
    LoginResult login = manager_->Login(user, password);
    EXPECT_TRUE(login.ok) << user;
    return login.token;
  }
  // Asking is not neutral: the lookup also counts as use of the session, which changes the order
  // in which sessions are dropped at the cap.
  bool Live(const std::string& token) { return manager_->Session(token).has_value(); }

  fs::path dir_;
  std::shared_ptr<db::Database> db_;
  std::unique_ptr<Manager> manager_;
};

TEST(AuthErrorsTest, CarryTheirExactTexts) {
  struct Case {
    const ErrorKind& kind;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {ErrAdminExists, "ya existe una cuenta de administrador"},
           {ErrUserExists, "ese usuario ya existe"},
           {ErrInvalidRole, "rol inválido"},
           {ErrNoAdmin, "no hay cuenta de administrador"},
           {ErrWrongCode, "clave maestra incorrecta"},
           {ErrRandomFailed, "no se pudo generar un valor aleatorio seguro; inténtalo de nuevo"}}) {
    Status status = Status::Named(c.kind);
    EXPECT_EQ(status.message(), c.text);
    EXPECT_TRUE(status.Is(c.kind));
  }
}

TEST_F(ManagerTest, CreateAdminStoresOnlySaltsAndHashes) {
  EXPECT_FALSE(manager_->HasAdmin());
  std::string code = CreateAdmin("Ana", "contraseña-secreta");
  EXPECT_TRUE(std::regex_match(code, kRecoveryCodeShape)) << code;
  EXPECT_TRUE(manager_->HasAdmin());

  Rows accounts = Accounts();
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0][0], "Ana");
  EXPECT_TRUE(std::regex_match(accounts[0][1], std::regex("[0-9a-f]{32}")));
  EXPECT_TRUE(std::regex_match(accounts[0][2], std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(accounts[0][3], "admin");
  Rows meta = Meta();
  ASSERT_EQ(meta.size(), 2u);
  EXPECT_EQ(meta[0][0], "recovery_hash");
  EXPECT_EQ(meta[1][0], "recovery_salt");
  // The stored pair has to accept the code just handed out, which shows that the hash was made
  // from that code with that salt.
  EXPECT_TRUE(verify(code, meta[1][1], meta[0][1]));
  EXPECT_NE(meta[1][1], accounts[0][1]) << "the two salts are drawn separately";
  // Looks for both secrets inside each stored value, not just for equality, so a secret embedded
  // in a longer text is caught too.
  for (const Rows& table : {accounts, meta}) {
    for (const auto& row : table) {
      for (const auto& value : row) {
        EXPECT_EQ(value.find("contraseña-secreta"), std::string::npos);
        EXPECT_EQ(value.find(code), std::string::npos);
      }
    }
  }
}

TEST_F(ManagerTest, AccountLifeCycle) {
  CreateAdmin("Ana", "clave-ana");
  EXPECT_TRUE(manager_->AddUser("luis", "clave-luis", kRoleOperator).ok());
  EXPECT_TRUE(manager_->AddUser("Luis", "otra", kRoleJuror).ok()) << "letter case counts";
  EXPECT_TRUE(manager_->AddUser("luis", "x", kRoleJuror).Is(ErrUserExists));
  EXPECT_TRUE(manager_->AddUser("Ana", "x", kRoleJuror).Is(ErrUserExists));
  // AddUser cannot create an administrator, and role names must match exactly: "operador" and
  // "jurado" are accepted, while "Operador", "JURADO" and an empty role are not.
  for (const char* role : {"admin", "Operador", "JURADO", ""}) {
    EXPECT_TRUE(manager_->AddUser("nuevo", "x", role).Is(ErrInvalidRole)) << role;
  }

  auto users = manager_->ListUsers();
  ASSERT_TRUE(users.has_value());
  // Three accounts exist, but the administrator is left out of the list. Upper-case letters sort
  // before lower-case ones, so "Luis" comes ahead of "luis".
  ASSERT_EQ(users->size(), 2u);
  EXPECT_EQ((*users)[0].User, "Luis");
  EXPECT_EQ((*users)[0].Role, "jurado");
  EXPECT_EQ((*users)[1].User, "luis");
  EXPECT_EQ((*users)[1].Role, "operador");

  // A wrong password, an unknown name and a name in the wrong letter case get the same answer, so
  // the caller cannot tell which part was wrong. The status stays ok because a refusal is not an
  // error; a failure of the random source is reported there instead.
  for (auto [user, password] : std::vector<std::pair<const char*, const char*>>{
           {"luis", "clave-ana"}, {"nadie", "clave-luis"}, {"LUIS", "clave-luis"}}) {
    LoginResult refused = manager_->Login(user, password);
    EXPECT_FALSE(refused.ok) << user;
    EXPECT_EQ(refused.token, "");
    EXPECT_EQ(refused.role, "");
    EXPECT_TRUE(refused.status.ok());
  }
  LoginResult login = manager_->Login("luis", "clave-luis");
  ASSERT_TRUE(login.ok);
  EXPECT_EQ(login.role, "operador");
  EXPECT_TRUE(std::regex_match(login.token, std::regex("[0-9a-f]{48}")));
  EXPECT_EQ(manager_->Session(login.token), "operador");
  EXPECT_FALSE(manager_->Session("").has_value());
  manager_->Logout(login.token);
  EXPECT_FALSE(Live(login.token));
  // An unknown token is accepted quietly, so logging out twice does no harm.
  manager_->Logout("desconocido");

  // Deleting the administrator or an unknown name reports success without removing anything, so an
  // ok status does not prove that an account was deleted.
  EXPECT_TRUE(manager_->DeleteUser("Ana").ok());
  EXPECT_TRUE(manager_->DeleteUser("nadie").ok());
  EXPECT_TRUE(manager_->HasAdmin()) << "the administrator is never deleted";
  EXPECT_TRUE(manager_->DeleteUser("luis").ok());
  users = manager_->ListUsers();
  ASSERT_TRUE(users.has_value());
  ASSERT_EQ(users->size(), 1u);
  EXPECT_EQ((*users)[0].User, "Luis");
}

TEST_F(ManagerTest, ListUsersIsEmptyWithoutAssistants) {
  auto users = manager_->ListUsers();
  // An empty list means that the query worked and found no assistants. A failed query gives no
  // value at all.
  ASSERT_TRUE(users.has_value());
  EXPECT_TRUE(users->empty());
}

TEST_F(ManagerTest, SecondCreateAdminWritesNothing) {
  CreateAdmin("Ana", "clave");
  // Meta is compared as well as the accounts: if a refused second call replaced the recovery rows,
  // the first administrator's code would stop working.
  Rows accounts = Accounts(), meta = Meta();
  Result<std::string> again = manager_->CreateAdmin("Beto", "otra");
  EXPECT_TRUE(again.status().Is(ErrAdminExists));
  EXPECT_EQ(again.status().message(), "ya existe una cuenta de administrador");
  EXPECT_EQ(Accounts(), accounts);
  EXPECT_EQ(Meta(), meta);
}

TEST_F(ManagerTest, CreateAdminOnAnAssistantsNameWritesNoRecoveryData) {
  ASSERT_TRUE(manager_->AddUser("ana", "clave", kRoleOperator).ok());
  Result<std::string> created = manager_->CreateAdmin("ana", "otra");
  ASSERT_FALSE(created.ok());
  // The name clash comes back as the engine's own text, not as ErrUserExists, which is what
  // AddUser gives for a taken name. The account and its recovery data must be stored together or
  // not at all, so meta stays empty here.
  EXPECT_EQ(created.status().message(), "UNIQUE constraint failed: accounts.user");
  EXPECT_TRUE(Meta().empty());
  EXPECT_FALSE(manager_->HasAdmin());
  EXPECT_EQ(Accounts().size(), 1u);
}

TEST_F(ManagerTest, EngineErrorsPassUpUnchanged) {
  // The connection is a temporary that is gone at the end of this statement, before the manager
  // calls below need the database.
  ASSERT_TRUE(db_->Lock().Exec("DROP TABLE accounts").ok());
  // HasAdmin has no way to report an error, so false can also mean that the query failed.
  EXPECT_FALSE(manager_->HasAdmin());
  EXPECT_FALSE(manager_->ListUsers().has_value());
  EXPECT_EQ(manager_->AddUser("luis", "x", kRoleJuror).message(), "no such table: accounts");
  EXPECT_EQ(manager_->CreateAdmin("ana", "x").status().message(), "no such table: accounts");
  EXPECT_EQ(manager_->DeleteUser("luis").message(), "no such table: accounts");
  EXPECT_FALSE(manager_->Login("luis", "x").ok);
}

TEST_F(ManagerTest, TwoSignInsGiveTwoLiveSessions) {
  ASSERT_TRUE(manager_->AddUser("marta", "clave", kRoleJuror).ok());
  std::string first = SignIn("marta", "clave");
  std::string second = SignIn("marta", "clave");
  EXPECT_NE(first, second);
  EXPECT_EQ(manager_->Session(first), "jurado");
  EXPECT_EQ(manager_->Session(second), "jurado");
  manager_->Logout(first);
  EXPECT_FALSE(Live(first));
  EXPECT_TRUE(Live(second));
}

TEST_F(ManagerTest, RecoveryWorksTwiceWithTheSameCode) {
  std::string code = CreateAdmin("Ana", "vieja");
  // Recovery changes the password but does not use up the code. The meta rows must stay identical,
  // or the second Recover with the same code would fail.
  Rows meta = Meta();
  ASSERT_TRUE(manager_->Recover(code, "nueva").ok());
  EXPECT_FALSE(manager_->Login("Ana", "vieja").ok);
  EXPECT_EQ(manager_->Login("Ana", "nueva").role, "admin");
  ASSERT_TRUE(manager_->Recover(code, "otra").ok());
  EXPECT_FALSE(manager_->Login("Ana", "nueva").ok);
  EXPECT_TRUE(manager_->Login("Ana", "otra").ok);
  EXPECT_EQ(Meta(), meta);
  EXPECT_EQ(Accounts()[0][0], "Ana");
}

TEST_F(ManagerTest, RecoverRefusesWithoutDataOrWithTheWrongCode) {
  // With no recovery data stored the answer is ErrNoAdmin, whatever the code. Once an
  // administrator exists, a code that does not match gives ErrWrongCode.
  EXPECT_TRUE(manager_->Recover("ABCD-EFGH-JKMN", "x").Is(ErrNoAdmin));
  std::string code = CreateAdmin("Ana", "clave");
  Rows accounts = Accounts();
  std::string lower = code, undashed;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char c : code) {
    if (c != '-') undashed.push_back(c);
  }
  for (const std::string& wrong : {std::string("ABCD-EFGH-JKMN"), lower, undashed}) {
    EXPECT_TRUE(manager_->Recover(wrong, "x").Is(ErrWrongCode)) << wrong;
  }
  EXPECT_EQ(Accounts(), accounts);
}

TEST_F(ManagerTest, ManyThreadsCreatingTheSameAccountGiveExactlyOne) {
  constexpr int kThreads = 8;
  std::atomic<int> added{0}, refused{0}, admins{0}, admin_refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Status status = manager_->AddUser("luis", "clave" + std::to_string(i), kRoleOperator);
      if (status.ok()) ++added;
      if (status.Is(ErrUserExists)) ++refused;
      // Each thread asks for a different administrator name, so the refusals must come from the
      // rule of a single administrator and not from the unique user name. With 8 threads, each of
      // the two races has 1 winner and 7 refusals, which leaves 2 accounts.
      Result<std::string> admin = manager_->CreateAdmin("admin" + std::to_string(i), "x");
      if (admin.ok()) ++admins;
      if (admin.status().Is(ErrAdminExists)) ++admin_refused;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(added, 1);
  EXPECT_EQ(refused, kThreads - 1);
  EXPECT_EQ(admins, 1);
  EXPECT_EQ(admin_refused, kThreads - 1);
  EXPECT_EQ(Accounts().size(), 2u);
}

TEST_F(ManagerTest, DeleteUserEndsTheSessionsOfThatAccountOnly) {
  CreateAdmin("Ana", "clave");
  ASSERT_TRUE(manager_->AddUser("luis", "l", kRoleOperator).ok());
  ASSERT_TRUE(manager_->AddUser("marta", "m", kRoleOperator).ok());
  // Two sessions for one account show that deletion ends all of them and not just the latest.
  std::string luis1 = SignIn("luis", "l"), luis2 = SignIn("luis", "l");
  std::string marta = SignIn("marta", "m"), admin = SignIn("Ana", "clave");

  ASSERT_TRUE(manager_->DeleteUser("Ana").ok());  // deletes nothing, ends nothing
  EXPECT_TRUE(Live(admin));
  ASSERT_TRUE(manager_->DeleteUser("luis").ok());
  EXPECT_FALSE(Live(luis1));
  EXPECT_FALSE(Live(luis2));
  EXPECT_TRUE(Live(marta));
  EXPECT_TRUE(Live(admin));
}

TEST_F(ManagerTest, RecoverEndsTheAdministratorsSessionsOnly) {
  std::string code = CreateAdmin("Ana", "clave");
  ASSERT_TRUE(manager_->AddUser("luis", "l", kRoleJuror).ok());
  std::string admin = SignIn("Ana", "clave"), luis = SignIn("luis", "l");
  // The wrong code is tried while the administrator is signed in, because sessions may end only
  // after the code has been accepted.
  ASSERT_TRUE(manager_->Recover("AAAA-AAAA-AAAA", "x").Is(ErrWrongCode));
  EXPECT_TRUE(Live(admin)) << "a failed recovery ends nothing";
  ASSERT_TRUE(manager_->Recover(code, "nueva").ok());
  EXPECT_FALSE(Live(admin));
  EXPECT_TRUE(Live(luis));
}

// A sign-in whose password check overlaps the deletion of its account must
// not leave a session behind: the deletion either ends it or refuses it.
TEST_F(ManagerTest, SignInDuringDeletionLeavesNoSession) {
  ASSERT_TRUE(manager_->AddUser("luis", "l", kRoleOperator).ok());
  // The vector needs no lock: this thread fills it before the other one starts and reads it again
  // only after the join.
  std::vector<std::string> tokens = {SignIn("luis", "l")};
  std::thread signing_in([&] {
    // Signs in again and again until a sign-in is refused, so the loop ends because the account is
    // deleted. Each token handed out on the way is kept and must be dead afterwards.
    for (LoginResult login; (login = manager_->Login("luis", "l")).ok;) {
      tokens.push_back(login.token);
    }
  });
  // Gives the other thread time to be in the middle of its sign-ins when the deletion arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(manager_->DeleteUser("luis").ok());
  signing_in.join();
  for (const std::string& token : tokens) EXPECT_FALSE(Live(token));
}

TEST_F(ManagerTest, EmptyPasswordsAreRefusedAndNothingIsWritten) {
  std::string code = CreateAdmin("Ana", "clave");
  Rows accounts = Accounts();
  EXPECT_TRUE(manager_->AddUser("luis", "", kRoleOperator).Is(ErrEmptyPassword));
  EXPECT_TRUE(manager_->AddUser("luis", "x", "admin").Is(ErrInvalidRole)) << "the role comes first";
  // The code is the right one, so the refusal can only be due to the empty password. The old
  // password must still work at the end.
  EXPECT_TRUE(manager_->Recover(code, "").Is(ErrEmptyPassword));
  EXPECT_EQ(ErrEmptyPassword.text, std::string("la clave no puede estar vacía"));
  EXPECT_EQ(Accounts(), accounts);
  EXPECT_TRUE(manager_->Login("Ana", "clave").ok);
}

TEST_F(ManagerTest, PastTheCapTheLongestIdleSessionEnds) {
  // A cap of 3 makes the fourth sign-in the first that has to push a session out.
  manager_ = std::make_unique<Manager>(db_, ManagerOptions{.max_sessions = 3});
  ASSERT_TRUE(manager_->AddUser("luis", "l", kRoleOperator).ok());
  std::string first = SignIn("luis", "l"), second = SignIn("luis", "l"),
              third = SignIn("luis", "l");
  EXPECT_TRUE(Live(first));  // a lookup: now the second is the longest idle
  std::string fourth = SignIn("luis", "l");
  EXPECT_FALSE(Live(second));
  // These lookups run in the order first, third, fourth and so set the idle order again. That
  // leaves the first as the longest idle, and the fifth sign-in ends it.
  for (const std::string& token : {first, third, fourth}) EXPECT_TRUE(Live(token));
  std::string fifth = SignIn("luis", "l");
  EXPECT_FALSE(Live(first)) << "looked up before the third and the fourth";
  for (const std::string& token : {third, fourth, fifth}) EXPECT_TRUE(Live(token));
}

// Account changes hash a password before they take any lock: while one of
// them is held up at that point, sessions are still looked up, other
// changes go on, and sign-ins still open sessions.
TEST_F(ManagerTest, NoAccountChangeHoldsALockWhileItHashes) {
  std::string code = CreateAdmin("Ana", "clave");
  ASSERT_TRUE(manager_->AddUser("luis", "l", kRoleJuror).ok());
  std::string panel = SignIn("luis", "l");
  using Change = std::function<void()>;
  // Recover gets the right code, so it passes the code check and reaches the point where it needs
  // random bytes. It ends the administrator's sessions only, so the juror's session in panel is
  // still live for the second round.
  for (const Change& change : {Change([&] { manager_->Recover(code, "nueva").ok(); }),
                               Change([&] { manager_->AddUser("marta", "m", kRoleJuror).ok(); })}) {
    // Declared outside the inner block so that the stalled source is destroyed first and lets the
    // change go on. Inside the block, after the source, this future would be destroyed first and
    // wait for a change that is still held up.
    std::future<void> held;
    {
      testing_support::StalledRandomSource stalled;
      held = std::async(std::launch::async, change);
      // The checks below mean something only once the change has reached the random source, so its
      // arrival is awaited first.
      stalled.AwaitCaller();
      std::future<bool> lookup = std::async(std::launch::async, [&] { return Live(panel); });
      ASSERT_EQ(lookup.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      EXPECT_TRUE(lookup.get());
      // Deletion is the other change because it has to finish while the random source is stalled.
      // The name matches no account, so no session ends.
      std::future<Status> deletion =
          std::async(std::launch::async, [&] { return manager_->DeleteUser("nadie"); });
      ASSERT_EQ(deletion.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      EXPECT_TRUE(deletion.get().ok());
    }
    held.get();
  }
}

TEST_F(ManagerTest, BrokenRandomSourceFailsClosedAndWritesNothing) {
  {
    // The inner block limits the failure to the first attempt. CreateAdmin must then succeed with
    // the same name, which shows that the failed call left nothing in the way.
    testing_support::BrokenRandomSource broken;
    EXPECT_TRUE(manager_->CreateAdmin("Ana", "clave").status().Is(ErrRandomFailed));
    EXPECT_TRUE(Accounts().empty());
    EXPECT_TRUE(Meta().empty());
  }
  std::string code = CreateAdmin("Ana", "clave");
  Rows accounts = Accounts();
  testing_support::BrokenRandomSource broken;
  EXPECT_TRUE(manager_->AddUser("luis", "l", kRoleJuror).Is(ErrRandomFailed));
  // Both the code and the new password are acceptable here, so the random source is the one cause
  // of failure, and the stored hash must stay as it was.
  EXPECT_TRUE(manager_->Recover(code, "nueva").Is(ErrRandomFailed));
  EXPECT_EQ(Accounts(), accounts);
  // The password is right, but no token can be drawn. The error in the status sets this apart from
  // a wrong password, where ok is also false but the status is ok.
  LoginResult login = manager_->Login("Ana", "clave");
  EXPECT_FALSE(login.ok);
  EXPECT_EQ(login.token, "");
  EXPECT_TRUE(login.status.Is(ErrRandomFailed));
}

}  // namespace
}  // namespace pelmora::auth
