// Paper votes against the real program over HTTP: students marked at the
// jury's table as voting on paper, the paper count typed after the close,
// and the seal with and without them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "election/election.h"
#include "harness/binary_harness.h"
#include "harness/json_reply.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

// Drives an election of four students through its HTTP routes and compares the replies, the audit
// report and the seal with fixed values. Each test gets a fresh program with an administrator, who
// sets up and opens the election, and a juror, who marks paper voters and types the count. The
// order matters: ballot and roll are saved, voting opens, two students vote at a booth, paper
// voters are marked, voting closes, and then the paper count is accepted.
std::string IdOf(const std::string& grade, const std::string& course, const std::string& name) {
  return election::StudentID(grade, course, name);
}

// The id is quoted here, but choices is pasted in as it stands, so it must already be a JSON
// object such as {"per":""}, where the empty string is a blank vote.
std::string VoteBody(const std::string& student_id, const std::string& choices) {
  return R"({"studentId":")" + student_id + R"(","choices":)" + choices + "}";
}

std::string PaperMark(const std::string& student_id) {
  return R"({"studentId":")" + student_id + "\"}";
}

// The seal of the election that SetUpElection builds with the two booth
// ballots of CastBoothBallots, as the program computed it before paper
// votes existed: an election without them must keep it byte for byte.
constexpr const char* kSealWithoutPaper =
    "03ade666246bc84f5b1477fa3da4bf7bf6cb9b6cc9755ebf48ca3fc04fe6f401";

class PaperVotesOverHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = RunningBinary::Start();
    ASSERT_TRUE(app_->started()) << app_->failure();
    admin_ = FirstAdministrator(*app_);
    ASSERT_NE(admin_, "");
    // The juror's account is made with the administrator's cookie, then logs in for a cookie of
    // its own, so the tests can tell apart who did what.
    ASSERT_EQ(app_->Post("/api/users", R"({"user":"juan","password":"ju","role":"jurado"})", admin_)
                  .status,
              200);
    HttpReply login = app_->Post("/api/login", R"({"user":"juan","password":"ju"})");
    ASSERT_EQ(login.status, 200) << login.body;
    juror_ = SessionCookie(login);
  }

  // Personero for the whole school; Representante by grade, with a
  // candidate in grade 6 only; two students in grade 6, two in grade 7.
  void SetUpElection() {
    ASSERT_EQ(app_->Post("/api/elections", "", admin_).status, 200);
    HttpReply saved =
        app_->Post("/api/election",
                   R"({"title":"Gobierno escolar","positions":[)"
                   R"({"id":"per","name":"Personero","scope":"all","candidates":[)"
                   R"({"id":"c1","name":"Ana"},{"id":"c2","name":"Beto"}]},)"
                   R"({"id":"rep","name":"Representante","scope":"grade","candidates":[)"
                   R"({"id":"r6","name":"Sara","grade":"6","course":"A"}]}]})",
                   admin_);
    ASSERT_EQ(saved.status, 200) << saved.body;
    HttpReply roll = app_->Post("/api/roll",
                                R"({"students":[)"
                                R"({"grade":"6","course":"A","name":"Uno"},)"
                                R"({"grade":"6","course":"A","name":"Dos"},)"
                                R"({"grade":"7","course":"A","name":"Tres"},)"
                                R"({"grade":"7","course":"A","name":"Cuatro"}]})",
                                admin_);
    ASSERT_EQ(roll.status, 200) << roll.body;
    // Opening comes last, once the ballot and the roll that the votes refer to are saved.
    ASSERT_EQ(SetOpen(true).status, 200);
  }

  // Uno votes for Ana and Sara. Tres votes blank for Personero and sends no "rep", since grade 7
  // has no candidate for it; the results count that as a blank too. Dos and Cuatro are left free
  // to vote on paper.
  void CastBoothBallots() {
    ASSERT_EQ(app_->Post("/api/vote", VoteBody(IdOf("6", "A", "Uno"), R"({"per":"c1","rep":"r6"})"))
                  .status,
              200);
    ASSERT_EQ(app_->Post("/api/vote", VoteBody(IdOf("7", "A", "Tres"), R"({"per":""})")).status,
              200);
  }

  // Returns the reply because ASSERT checks work only in functions that return void; the callers
  // check the status.
  HttpReply SetOpen(bool open) {
    return app_->Post("/api/open", open ? R"({"open":true})" : R"({"open":false})", admin_);
  }

  std::unique_ptr<RunningBinary> app_;
  std::string admin_;
  std::string juror_;
};

TEST_F(PaperVotesOverHttpTest, WithoutPaperVotesTheRepliesAndTheSealAreAsBefore) {
  SetUpElection();
  CastBoothBallots();
  ASSERT_EQ(SetOpen(false).status, 200);
  EXPECT_EQ(app_->Get("/api/results", juror_).body,
            R"({"open":false,"results":[{"name":"Personero","scope":"all","candidates":[)"
            R"({"name":"Ana","count":1},{"name":"Beto","count":0}],"blank":1},)"
            R"({"name":"Representante","scope":"grade","candidates":null,"groups":[)"
            R"({"grade":"6","candidates":[{"name":"Sara","grade":"6","count":1}]}],"blank":1}],)"
            R"("title":"Gobierno escolar","total":2})"
            "\n");
  json report = Json(app_->Get("/api/audit", juror_));
  // The constant belongs to the data of SetUpElection and CastBoothBallots, so a change to an id
  // or a choice there can break this check with no change in the program.
  EXPECT_EQ(report["seal"].get<std::string>(), kSealWithoutPaper);
  // The key must be absent, not zero.
  EXPECT_FALSE(report.contains("paperVotes"));
}

TEST_F(PaperVotesOverHttpTest, PaperVotesAreMarkedCountedAfterTheCloseAndSealed) {
  SetUpElection();
  CastBoothBallots();
  const std::string dos = IdOf("6", "A", "Dos"), cuatro = IdOf("7", "A", "Cuatro");
  ASSERT_EQ(app_->Post("/api/paper/voters", PaperMark(dos), juror_).status, 200);
  struct Refusal {
    const char* what;
    HttpReply reply;
  };
  // The requests are sent while this array is filled, in the order written, so they rely on the
  // mark of Dos just above and on the booth vote of Uno. Both ways of voting share one rule:
  // whoever has used either is refused by the other with the same message.
  const Refusal refusals[] = {
      {"marked twice", app_->Post("/api/paper/voters", PaperMark(dos), juror_)},
      {"a booth after the mark", app_->Post("/api/vote", VoteBody(dos, R"({"per":"c1"})"))},
      {"a mark after a booth",
       app_->Post("/api/paper/voters", PaperMark(IdOf("6", "A", "Uno")), juror_)},
  };
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(refusal.reply.status, 409) << refusal.what;
    EXPECT_EQ(ErrorOf(refusal.reply), "ese estudiante ya votó") << refusal.what;
  }
  ASSERT_EQ(app_->Post("/api/paper/voters", PaperMark(cuatro), admin_).status, 200);
  // While voting runs the results say what they always said.
  EXPECT_EQ(app_->Get("/api/results", juror_).body,
            "{\"open\":true,\"results\":null,\"title\":\"Gobierno escolar\",\"total\":2}\n");
  // The Personero lines add up to 1 + 1 = 2, one for each paper voter. Representante has a line
  // for grade 6 alone, because grade 7 has no candidate to count.
  const std::string count = R"({"counts":[{"position":"per","candidate":"c2","count":1},)"
                            R"({"position":"per","candidate":"","count":1},)"
                            R"({"position":"rep","grade":"6","candidate":"r6","count":1}]})";
  // The same body is accepted further down, so this refusal is about voting still being open and
  // not about the numbers.
  EXPECT_EQ(app_->Post("/api/paper/count", count, juror_).status, 409);
  ASSERT_EQ(SetOpen(false).status, 200);

  // One vote for two paper voters: the sum must match the marks, and a wrong sum is a 400, unlike
  // the 409 for the wrong moment.
  HttpReply short_count = app_->Post(
      "/api/paper/count", R"({"counts":[{"position":"per","candidate":"c2","count":1}]})", juror_);
  EXPECT_EQ(short_count.status, 400);
  EXPECT_EQ(ErrorOf(short_count),
            "el conteo en papel de «Personero» suma 1 voto, pero hay 2 votantes en papel");
  // Paper is added to the booth ballots: Beto goes from 0 to 1, Sara from 1 to 2, and the
  // Personero blanks from 1 to 2.
  ASSERT_EQ(app_->Post("/api/paper/count", count, juror_).status, 200);

  // Grade 7's paper voter has no Representante on the tarjetón: a blank.
  EXPECT_EQ(app_->Get("/api/results", juror_).body,
            R"({"open":false,"paper":2,"results":[{"name":"Personero","scope":"all","candidates":[)"
            R"({"name":"Ana","count":1,"paper":0},{"name":"Beto","count":1,"paper":1}],)"
            R"("blank":2,"paperBlank":1},)"
            R"({"name":"Representante","scope":"grade","candidates":null,"groups":[)"
            R"({"grade":"6","candidates":[{"name":"Sara","grade":"6","count":2,"paper":1}]}],)"
            R"("blank":2,"paperBlank":1}],"title":"Gobierno escolar","total":2})"
            "\n");
  json report = Json(app_->Get("/api/audit", juror_));
  EXPECT_EQ(report["voters"], 4);
  // Booth ballots alone, like "total" in the results; with the 2 on paper they make up the 4
  // voters.
  EXPECT_EQ(report["votesEmitted"], 2);
  EXPECT_EQ(report["paperVotes"], 2);
  EXPECT_EQ(report["votersMatch"], true);
  // Representante also reaches 2: one typed vote for Sara and the blank worked out for Cuatro.
  for (const json& position : report["positions"]) {
    EXPECT_EQ(position["matches"], true) << position.dump();
    EXPECT_EQ(position["paperSum"], 2) << position.dump();
  }
  const std::string sealed = report["seal"];
  EXPECT_NE(sealed, kSealWithoutPaper);

  // A change after the first save is a change of the count: a new seal, and
  // a line of the history with who made it.
  const std::string recount = R"({"counts":[{"position":"per","candidate":"c1","count":1},)"
                              R"({"position":"per","candidate":"","count":1},)"
                              R"({"position":"rep","grade":"6","candidate":"r6","count":1}]})";
  ASSERT_EQ(app_->Post("/api/paper/count", recount, admin_).status, 200);
  EXPECT_NE(Json(app_->Get("/api/audit", juror_))["seal"], sealed);
  json events = Json(app_->Get("/api/opening", juror_))["events"];
  // One opening, one close and two saved counts make four; the two refused counts left no line.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2]["kind"], "conteo en papel");
  EXPECT_EQ(events[2]["user"], "juan");
  EXPECT_EQ(events[3]["kind"], "cambio del conteo en papel");
  EXPECT_EQ(events[3]["user"], "profe");
  EXPECT_EQ(events[3]["ballots"], 2);
}

}  // namespace
}  // namespace pelmora::testing
