// A booth that lost the reply to its vote sends the same ballot again under
// the same key: it must learn that the ballot counted, never that the
// student already voted. And a disk that refuses the write refuses the vote
// in words the teacher can act on.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "api_fixture.h"

namespace pelmora::api::testing {
namespace {

constexpr const char* kKey = "AbCdEfGhIjKlMnOp_-12";
constexpr const char* kChoices = R"({"personero":"p1","repre":"r6"})";
constexpr const char* kOk = "{\"status\":\"ok\"}\n";
constexpr const char* kBadKey =
    "la clave del voto no es válida: deben ser de 16 a 64 letras sin tilde, dígitos, «_» o «-»";
constexpr const char* kDiskFull =
    "No hay espacio en el disco del computador del docente. El voto no se registró.";
constexpr const char* kReadOnly =
    "El archivo de la elección es de solo lectura en el computador del docente. El voto no se "
    "registró.";

class CastKeyTest : public VoteTest {
 protected:
  static std::string Keyed(const election::Student& student, const std::string& choices,
                           const std::string& key = kKey) {
    return BallotBody(student, choices, "\"" + key + "\"");
  }
  std::string Sql(const char* sql) {
    db::Conn conn = database_->Lock();
    db::Statement statement = conn.Prepare(sql);
    return statement.Next() == db::Statement::Step::kRow ? statement.Text(0) : "";
  }
  void Pragma(const char* sql) {
    db::Conn conn = database_->Lock();
    db::Statement statement = conn.Prepare(sql);
    ASSERT_NE(statement.Next(), db::Statement::Step::kError) << statement.status().message();
  }
  json WriteTrouble() {
    return Call("GET", "/api/backups", "", Who::kOperator, kLoopback).value["writeTrouble"];
  }
};

TEST_F(CastKeyTest, TheSameBallotUnderTheSameKeyGetsTheFirstReplyEvenAfterARestart) {
  const election::Student camila = Roll()[0];
  Reply first = Vote(Keyed(camila, kChoices));
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body, kOk);

  Start();  // the program was stopped and started again
  Reply repeat = Vote(Keyed(camila, kChoices));
  EXPECT_EQ(repeat.status, 200);
  EXPECT_EQ(repeat.body, first.body);
  // The choices' order in the body does not matter: they are one ballot.
  EXPECT_EQ(Vote(Keyed(camila, R"({"repre":"r6","personero":"p1"})")).status, 200);

  // Every other repeat is the refusal of today.
  for (const std::string& body :
       {Keyed(camila, kChoices, "OtraClaveDistinta123"),
        Keyed(camila, R"({"personero":"p2","repre":"r6"})"), Keyed(camila, R"({"personero":"p1"})"),
        BallotBody(camila, kChoices), BallotBody(camila, kChoices, "null")}) {
    Reply refused = Vote(body);
    EXPECT_EQ(refused.status, 409) << body;
    EXPECT_EQ(refused.error(), "ese estudiante ya votó") << body;
  }

  // A booth whose ballot counted just before the close still learns it did.
  ASSERT_TRUE(store_->SetOpen(false).ok());
  EXPECT_EQ(Vote(Keyed(camila, kChoices)).body, kOk);
  EXPECT_EQ(Vote(Keyed(Roll()[1], R"({"personero":"p1"})")).status, 409);
  EXPECT_EQ(store_->Get()->TotalVotes(), 1);
  EXPECT_EQ(store_->Get()->Voters(), 1);
}

TEST_F(CastKeyTest, OnlyTheDigestOfKeyAndChoicesIsKeptBesideTheMark) {
  ASSERT_EQ(Vote(Keyed(Roll()[0], kChoices)).status, 200);
  // SHA-256 of the key, a line feed, then "position candidate" per line in
  // position order, each text in hexadecimal.
  const std::string digest = "54d2d279cfad710ba9aba3bc501a3a494552876cdf7847d8dd72217fd03b0ae8";
  EXPECT_EQ(Sql("SELECT cast_digest FROM students WHERE has_voted=1"), digest);
  EXPECT_EQ(store::CastDigest(kKey, {{"personero", "p1"}, {"repre", "r6"}}), digest);
  ASSERT_EQ(Vote(BallotBody(Roll()[1], R"({"personero":"p2"})")).status, 200);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM students WHERE cast_digest IS NOT NULL"), "1");

  // Nowhere in the file, nor in its log, does the key itself stand.
  Pragma("PRAGMA wal_checkpoint(PASSIVE)");
  for (const char* name : {"pelmora.db", "pelmora.db-wal"}) {
    std::ifstream file(dir_.path() / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(kKey), std::string::npos) << name;
  }
}

TEST_F(CastKeyTest, AMalformedKeyIsRefusedAndNothingIsCast) {
  const election::Student elena = Roll()[2];
  const std::vector<std::string> malformed = {
      R"("")",
      R"("abcdefghijklmno")",              // 15 characters
      "\"" + std::string(65, 'a') + "\"",  // 65
      R"("abcdefghijklmnop qrs")",         // a space
      R"("abcdefghijklmnopñ")",            // a letter with a tilde
      R"("abcdefghijklmnop+/=")",          // base64's signs
      R"("abcdefghijklmnop\u0000")",       // a NUL
      "12345678901234567890",              // a number
      R"(["abcdefghijklmnopq"])",          // not a text
  };
  for (const std::string& key : malformed) {
    Reply reply = Vote(BallotBody(elena, R"({"personero":"p1"})", key));
    EXPECT_EQ(reply.status, 400) << key;
    EXPECT_EQ(reply.error(), kBadKey) << key;
  }
  EXPECT_EQ(store_->Get()->Voters(), 0);
  // The shortest and the longest keys are accepted.
  EXPECT_EQ(Vote(Keyed(elena, "{}", std::string(16, 'z'))).status, 200);
  EXPECT_EQ(Vote(Keyed(Roll()[3], "{}", std::string(64, '-'))).status, 200);
}

TEST_F(CastKeyTest, AFullDiskRefusesTheVoteUntilThereIsRoomAgain) {
  ASSERT_TRUE(store_->SetOpen(false).ok());
  std::vector<election::Student> roll;
  for (int i = 0; i < 1500; ++i)
    roll.push_back(Student("6", "A", "Estudiante " + std::to_string(i)));
  ASSERT_TRUE(store_->ImportRoll(roll).ok());
  Open();
  // The engine's own limit on the file's size: no page beyond those it has.
  const std::string pages = Sql("PRAGMA page_count");
  Pragma(("PRAGMA max_page_count=" + pages).c_str());

  size_t refused_at = roll.size();
  Reply refusal;
  for (size_t i = 0; i < roll.size(); ++i) {
    Reply reply = Vote(Keyed(roll[i], R"({"personero":"p1","repre":"r6"})",
                             "clave-del-estudiante-" + std::to_string(i)));
    if (reply.status != 200) {
      refused_at = i;
      refusal = reply;
      break;
    }
  }
  ASSERT_LT(refused_at, roll.size()) << "the file never filled up";
  EXPECT_EQ(refusal.status, 507);
  EXPECT_EQ(refusal.error(), kDiskFull);
  EXPECT_EQ(WriteTrouble(), "El disco está lleno: libera espacio para seguir votando");
  // Reads go on, and nothing of the refused ballot stands.
  EXPECT_EQ(Call("GET", "/api/participation", "", Who::kJuror).value["voted"],
            static_cast<int>(refused_at));
  EXPECT_EQ(store_->Get()->TotalVotes(), static_cast<int64_t>(refused_at));

  Pragma("PRAGMA max_page_count=1000000");  // room again
  const std::string body = Keyed(roll[refused_at], R"({"personero":"p1","repre":"r6"})",
                                 "clave-del-estudiante-" + std::to_string(refused_at));
  EXPECT_EQ(Vote(body).body, kOk);
  EXPECT_EQ(Vote(body).body, kOk);  // and its repeat counts once
  EXPECT_TRUE(WriteTrouble().is_null());
  EXPECT_EQ(store_->Get()->TotalVotes(), static_cast<int64_t>(refused_at) + 1);
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok");
}

TEST_F(CastKeyTest, AReadOnlyFileRefusesTheVoteUntilItIsWritableAgain) {
  const std::string body = Keyed(Roll()[0], kChoices);
  Pragma("PRAGMA query_only=1");
  for (const std::string& attempt : {body, BallotBody(Roll()[0], kChoices)}) {
    Reply reply = Vote(attempt);
    EXPECT_EQ(reply.status, 507);
    EXPECT_EQ(reply.error(), kReadOnly);
  }
  EXPECT_EQ(WriteTrouble(),
            "El archivo de la elección es de solo lectura: permite escribir en él para seguir "
            "votando");
  EXPECT_EQ(store_->Get()->Voters(), 0);

  Pragma("PRAGMA query_only=0");
  EXPECT_EQ(Vote(body).body, kOk);
  EXPECT_TRUE(WriteTrouble().is_null());
}

}  // namespace
}  // namespace pelmora::api::testing
