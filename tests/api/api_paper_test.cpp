// Paper votes through the API: marking a student at the jury's table, the
// refusals of a mark and of a paper count, and the jury's check-in of a
// student who votes on paper after all.
#include <gtest/gtest.h>

#include "api/api_fixture.h"

namespace pelmora::api::testing {
namespace {

constexpr const char* kAula1 = "10.231.0.2:40000";

// The helpers paste their arguments into JSON text without escaping, so a quote or backslash in an
// argument would break the request body.
class PaperTest : public ApiTest {
 protected:
  Reply Mark(const election::Student& student, Who who = Who::kJuror) {
    return Call("POST", "/api/paper/voters", R"({"studentId":")" + StudentOf(student) + "\"}", who);
  }
  // The counts go in raw and must be a complete JSON array, brackets included. Whatever is passed
  // is sent as it is, and the reply comes back unchecked, so a refusal can be examined too.
  Reply SaveCount(const std::string& counts, Who who = Who::kJuror) {
    return Call("POST", "/api/paper/count", R"({"counts":)" + counts + "}", who);
  }
  // An empty grade is for a position the whole school votes on. An empty candidate still makes a
  // row whose papers count towards the position's sum.
  static std::string Row(const std::string& position, const std::string& grade,
                         const std::string& candidate, int count) {
    return R"({"position":")" + position + R"(","grade":")" + grade + R"(","candidate":")" +
           candidate + R"(","count":)" + std::to_string(count) + "}";
  }
};

TEST_F(PaperTest, TheJurysTableMarksEachStudentOnceWhileVotingIsOpen) {
  SetUpElection();
  const election::Student camila = Roll()[0], daniel = Roll()[1];
  const std::string mark = R"({"studentId":")" + StudentOf(camila) + "\"}";
  // Voting is not open yet either, but without a session the answer is 401. The same body from a
  // juror gets 409, so the session is checked before the state of the vote.
  ExpectStatuses("/api/paper/voters",
                 {{"POST", mark, 401, "inicia sesión"}, {"GET", "", 401, "inicia sesión"}},
                 Who::kNobody);
  ExpectStatuses("/api/paper/voters", {{"POST", mark, 409, "la votación está cerrada"}},
                 Who::kJuror);
  Open();
  // The order matters: the last two entries send the same request and expect different answers.
  // The refused PUT before them must leave the student unmarked, or the first POST would not get
  // its 200.
  ExpectStatuses(
      "/api/paper/voters",
      {{"POST", R"({"studentId":3})", 400, "datos inválidos"},
       {"POST", R"({"studentId":"0000000000000000"})", 404, "el estudiante no está en la lista"},
       {"PUT", mark, 405, "método no permitido"},
       {"POST", mark, 200, ""},
       {"POST", mark, 409, "ese estudiante ya votó"}},
      Who::kJuror);
  // An operator's session marks too; a booth then finds the student voted.
  EXPECT_EQ(Mark(daniel, Who::kOperator).status, 200);
  // The ballot has no choices, and the next student's equally empty one is accepted, so this
  // refusal comes from the paper mark and not from the content.
  Reply booth = Call("POST", "/api/vote", BallotBody(daniel, "{}"), Who::kNobody, kLoopback);
  EXPECT_EQ(booth.status, 409);
  EXPECT_EQ(booth.error(), "ese estudiante ya votó");
  ASSERT_EQ(Call("POST", "/api/vote", BallotBody(Roll()[2], "{}"), Who::kNobody, kLoopback).status,
            200);
  // The rule holds the other way round too: a student who voted at a booth can't be marked on
  // paper.
  EXPECT_EQ(Mark(Roll()[2]).error(), "ese estudiante ya votó");

  // The third student voted at a booth, so the paper list leaves that one out, while participation
  // adds both ways of voting: 2 on paper + 1 at the booth = 3.
  EXPECT_EQ(Call("GET", "/api/paper/voters", "", Who::kJuror).value,
            json({{"students", {StudentOf(camila), StudentOf(daniel)}}}));
  EXPECT_EQ(Call("GET", "/api/participation", "", Who::kJuror).value["voted"], 3);
}

TEST_F(PaperTest, AStudentCheckedInAtABoothWhoVotesOnPaperFreesTheBooth) {
  SetUpElection(/*check_in=*/true);
  ASSERT_TRUE(store_->EnableStation("10.231.0.2", "Aula 1").ok());
  Open();
  const election::Student camila = Roll()[0];
  ASSERT_EQ(
      Call("POST", "/api/checkins",
           R"({"studentId":")" + StudentOf(camila) + R"(","station":"10.231.0.2"})", Who::kJuror)
          .status,
      200);
  ASSERT_EQ(Mark(camila).status, 200);
  EXPECT_TRUE(Call("GET", "/api/checkins", "", Who::kJuror).value["stations"][0]["name"].is_null());
  // With the check-in gone, the booth answers that the jury must enable the student, not that the
  // student already voted. The missing check-in is what this booth reports first.
  Reply booth =
      Call("POST", "/api/vote", BallotBody(camila, R"({"personero":"p1"})"), Who::kNobody, kAula1);
  EXPECT_EQ(booth.status, 409);
  EXPECT_EQ(booth.error(), "Pide al jurado que te habilite en este puesto.");
  // A paper mark uses up the student's turn but adds no electronic ballot, so the total stays at
  // zero.
  EXPECT_EQ(store_->Get()->TotalVotes(), 0);
}

TEST_F(PaperTest, ThePaperCountIsTakenAfterTheCloseOnlyWhenItAddsUp) {
  SetUpElection();
  Open();
  ASSERT_EQ(Mark(Roll()[0]).status, 200);  // grade 6
  ASSERT_EQ(Mark(Roll()[2]).status, 200);  // grade 7
  // Two voters on paper, one per grade, fix the sums. "personero" takes both grades: 1 for p1 + 1
  // with no candidate = 2. "repre" is counted by grade: 1 in grade 6 and 1 in grade 7.
  const std::string good = "[" + Row("personero", "", "p1", 1) + "," + Row("personero", "", "", 1) +
                           "," + Row("repre", "6", "r6", 1) + "," + Row("repre", "7", "", 1) + "]";
  // This count adds up and is saved unchanged further down, so only the open vote can be the cause
  // of the 409.
  ExpectStatuses("/api/paper/count",
                 {{"POST", R"({"counts":)" + good + "}", 409,
                   "cierra la votación antes de guardar el conteo en papel"}},
                 Who::kJuror);
  ASSERT_TRUE(store_->SetOpen(false).ok());
  // In the third body "personero" reaches its 2, but "repre" has no row for grade 6, which makes 0
  // against 1 voter. The body with "zz" lacks those rows as well, yet it is refused for the
  // unknown candidate: names are checked before sums.
  ExpectStatuses(
      "/api/paper/count",
      {{"POST", R"({"counts":{}})", 400, "datos inválidos"},
       {"POST", R"({"counts":[{"position":"personero","count":"1"}]})", 400, "datos inválidos"},
       {"POST", R"({"counts":[)" + Row("personero", "", "p1", 2) + "]}", 400,
        "el conteo en papel de «Representante», grado 6, suma 0 votos, pero hay 1 votante en "
        "papel de ese grado"},
       {"POST", R"({"counts":[)" + Row("personero", "", "zz", 2) + "]}", 400,
        "el conteo en papel no corresponde a esta elección: revisa los cargos y candidatos"},
       {"DELETE", "", 405, "método no permitido"}},
      Who::kJuror);
  ExpectStatuses("/api/paper/count", {{"POST", R"({"counts":)" + good + "}", 401, "inicia sesión"}},
                 Who::kNobody);
  Reply saved = SaveCount(good);
  ASSERT_EQ(saved.status, 200) << saved.body;
  // Array order counts in this comparison. The row without a candidate comes back ahead of p1
  // although it was sent after it, so the reply has its own order and not that of the request.
  EXPECT_EQ(Call("GET", "/api/paper/count", "", Who::kJuror).value,
            json::parse(R"({"byGrade":[{"grade":"6","voters":1},{"grade":"7","voters":1}],)"
                        R"("counts":[)"
                        R"({"candidate":"","count":1,"grade":"","position":"personero"},)"
                        R"({"candidate":"p1","count":1,"grade":"","position":"personero"},)"
                        R"({"candidate":"r6","count":1,"grade":"6","position":"repre"},)"
                        R"({"candidate":"","count":1,"grade":"7","position":"repre"}],)"
                        R"("voters":2})"));
  // Paper votes are reported apart from the electronic total, 2 against 0, but a candidate's count
  // includes them: the 1 of the first candidate is the paper one.
  json results = Call("GET", "/api/results", "", Who::kJuror).value;
  EXPECT_EQ(results["paper"], 2);
  EXPECT_EQ(results["total"], 0);
  EXPECT_EQ(results["results"][0]["candidates"][0],
            json({{"name", "Ana Pérez"}, {"count", 1}, {"paper", 1}}));
}

// A file that refuses writes refuses the mark and the count with a text
// that says nothing was saved, and keeps neither.
TEST_F(PaperTest, AReadOnlyFileRefusesTheMarkAndTheCountAndSavesNothing) {
  const char* kReadOnly =
      "El archivo de la elección es de solo lectura en el computador del docente. No se guardó "
      "nada.";
  // SQLite refuses writes on a connection while query_only is set, so the read-only case needs no
  // change to the file's permissions and can be undone. A failed ASSERT in here leaves only the
  // lambda, not the test.
  auto query_only = [&](bool on) {
    db::Conn conn = database_->Lock();
    ASSERT_TRUE(conn.Exec(on ? "PRAGMA query_only=1" : "PRAGMA query_only=0").ok());
  };
  SetUpElection();
  Open();
  query_only(true);
  Reply mark = Mark(Roll()[0]);
  EXPECT_EQ(mark.status, 507);
  EXPECT_EQ(mark.error(), kReadOnly);
  // Writing has to work again before the second half, which marks the student and closes the vote.
  query_only(false);
  EXPECT_TRUE(Call("GET", "/api/paper/voters", "", Who::kJuror).value["students"].empty());
  ASSERT_EQ(Mark(Roll()[0]).status, 200);
  ASSERT_TRUE(store_->SetOpen(false).ok());
  query_only(true);
  // One voter of grade 6 makes 1 for each position and needs no row for grade 7. The count is
  // valid, so the 507 can only come from the refused write.
  Reply count =
      SaveCount("[" + Row("personero", "", "p1", 1) + "," + Row("repre", "6", "r6", 1) + "]");
  EXPECT_EQ(count.status, 507);
  EXPECT_EQ(count.error(), kReadOnly);
  query_only(false);
  EXPECT_TRUE(Call("GET", "/api/paper/count", "", Who::kJuror).value["counts"].empty());
}

}  // namespace
}  // namespace pelmora::api::testing
