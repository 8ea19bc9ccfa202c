// Election administration endpoints.
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "election/json.h"
#include "http/json_writer.h"

namespace pelmora::api::testing {
namespace {

using ElectionsTest = ApiTest;

// Creating makes an election that has an id but no title, and both reads hide it: the list stays
// null and the active election reads as null. Setting a title is the step that makes it appear.
TEST_F(ElectionsTest, ANewElectionIsUnlistedAndNullUntilItHasATitle) {
  EXPECT_EQ(Call("GET", "/api/elections", "", Who::kJuror).body, "{\"elections\":null}\n");
  // The body is no JSON and the call still answers 200, so creating takes nothing from what is
  // sent.
  Reply created = Call("POST", "/api/elections", "ignored", Who::kAdmin);
  ASSERT_EQ(created.status, 200);
  ASSERT_TRUE(created.value["id"].is_number_integer());
  EXPECT_EQ(Call("GET", "/api/election", "", Who::kJuror).body, "null\n");
  EXPECT_EQ(Call("GET", "/api/elections", "", Who::kJuror).body, "{\"elections\":null}\n");

  // The key is sent as "Title" and the title is still stored, so keys match whatever their case.
  // The empty positions array comes back as null, not as [].
  Reply named =
      Call("POST", "/api/election", R"({"Title":"Consejo 2026","positions":[]})", Who::kAdmin);
  ASSERT_EQ(named.status, 200) << named.body;
  EXPECT_EQ(named.value["title"], "Consejo 2026");
  EXPECT_TRUE(named.value["positions"].is_null());

  Reply list = Call("GET", "/api/elections", "", Who::kOperator);
  ASSERT_EQ(list.value["elections"].size(), 1u);
  // A reference into list.value, so list has to outlive summary.
  const json& summary = list.value["elections"][0];
  // Records keep their declared order, unlike assembled replies.
  EXPECT_EQ(list.body.find("{\"elections\":[{\"id\":"), 0u);
  EXPECT_EQ(summary["id"], created.value["id"]);
  EXPECT_EQ(summary["active"], true);
  // Looked up in the raw text because the parsed value sorts its keys by name: only the text can
  // show that votes, voters and createdAt follow one another in this order.
  EXPECT_NE(list.body.find("\"votes\":0,\"voters\":0,\"createdAt\":"), std::string::npos);
}

TEST_F(ElectionsTest, ElectionRepliesNeverCarryTheBallots) {
  SetUpElection();
  Open();
  // Only the two students of grade 7 vote, Elena and Felipe, because candidate r7 stands for that
  // grade. Those two ballots are the total of 2 expected from the results below. They go straight
  // into the store, with no request.
  for (const auto& student : Roll()) {
    if (student.Grade != "7") continue;
    ASSERT_TRUE(
        store_->MarkAndVote(StudentOf(student), {{"personero", "p1"}, {"repre", "r7"}}).ok());
  }
  Reply got = Call("GET", "/api/election", "", Who::kJuror);
  ASSERT_EQ(got.status, 200);
  // The key stays in the reply with a null value. The search for "choices" in the raw text then
  // covers every depth of the body, and the roll still arrives whole with its four students.
  EXPECT_TRUE(got.value.contains("votes"));
  EXPECT_TRUE(got.value["votes"].is_null());
  EXPECT_EQ(got.body.find("choices"), std::string::npos);
  EXPECT_EQ(got.value["roll"].size(), 4u);

  // Voting is closed first, so that the 409 below can come only from the ballots and not from an
  // open election.
  ASSERT_TRUE(store_->SetOpen(false).ok());
  Reply saved = Call("POST", "/api/election", R"({"title":"Otro título"})", Who::kAdmin);
  EXPECT_EQ(saved.status, 409);  // ballots exist: the configuration is frozen

  // The tally still sees the ballots.
  Reply results = Call("GET", "/api/results", "", Who::kJuror);
  EXPECT_EQ(results.value["total"], 2);
}

TEST_F(ElectionsTest, ElectionEndpointsAnswerTheirStatuses) {
  SetUpElection();
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    Who who;
    int status;
    const char* error;
  };
  // The same refusal covers an open election and one that has votes. It is used after the table,
  // once voting is open.
  const char* kLocked =
      "la configuración está bloqueada: cierra la votación y elimínala o crea una nueva "
      "elección; ya tiene votos o está abierta";
  // The rows share one election and run in order; each is a refusal, so none prepares the state
  // for the next. The two PUT rows on /api/elections show that this path checks the method before
  // the session: without a session the answer is 405, not 401. /api/roll checks the device first,
  // so a caller with neither session nor station gets 403.
  const Case cases[] = {
      {"GET", "/api/elections", "", Who::kNobody, 401, "inicia sesión"},
      {"POST", "/api/elections", "", Who::kNobody, 401, "inicia sesión"},
      {"POST", "/api/elections", "", Who::kOperator, 403,
       "solo el administrador puede crear elecciones"},
      {"PUT", "/api/elections", "", Who::kAdmin, 405, "método no permitido"},
      {"PUT", "/api/elections", "", Who::kNobody, 405, "método no permitido"},
      {"POST", "/api/elections/select", R"({"id":"3"})", Who::kAdmin, 400, "datos inválidos"},
      {"POST", "/api/elections/select", R"({"id":1.5})", Who::kAdmin, 400, "datos inválidos"},
      {"POST", "/api/elections/select", R"({"id":999})", Who::kAdmin, 400,
       "no hay una elección creada"},
      {"POST", "/api/elections/select", "", Who::kAdmin, 400, "datos inválidos"},
      {"GET", "/api/election", "", Who::kNobody, 401, "inicia sesión"},
      {"POST", "/api/election", R"({"title":"x"})", Who::kOperator, 403,
       "solo el administrador puede configurar"},
      {"POST", "/api/election", R"({"title":""})", Who::kAdmin, 400,
       "falta el título o los cargos"},
      {"POST", "/api/election", "null", Who::kAdmin, 400, "falta el título o los cargos"},
      {"POST", "/api/election", R"({"title":5})", Who::kAdmin, 400, "datos inválidos"},
      {"POST", "/api/election", R"({"title":"x","positions":{}})", Who::kAdmin, 400,
       "datos inválidos"},
      {"DELETE", "/api/election", "", Who::kAdmin, 405, "método no permitido"},
      {"GET", "/api/courses", "", Who::kAdmin, 405, "método no permitido"},
      {"POST", "/api/courses", R"({"courses":[{"grade":6}]})", Who::kAdmin, 400, "datos inválidos"},
      {"POST", "/api/courses", R"({"courses":"6A"})", Who::kAdmin, 400, "datos inválidos"},
      {"POST", "/api/roll", R"({"students":[]})", Who::kNobody, 403,
       "este dispositivo no está habilitado como puesto de votación"},
      // A juror reads the roll from anywhere, and never loads it.
      {"POST", "/api/roll", R"({"students":[]})", Who::kJuror, 403,
       "solo el administrador puede cargar el padrón"},
      {"POST", "/api/roll", R"({"students":[{"name":["x"]}]})", Who::kAdmin, 400,
       "datos inválidos"},
      {"PUT", "/api/roll", "", Who::kAdmin, 405, "método no permitido"},
      {"POST", "/api/open", R"({"open":"yes"})", Who::kOperator, 400, "datos inválidos"},
      {"POST", "/api/open", "", Who::kOperator, 400, "datos inválidos"},
  };
  // Requests leave from the LAN address, which is no station yet. The rows without a session on
  // /api/roll depend on that, so the station may be enabled only after this loop.
  for (const Case& c : cases) {
    Reply reply = Call(c.method, c.path, c.body, c.who);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << c.body;
    EXPECT_EQ(reply.error(), c.error) << c.method << " " << c.path << " " << c.body;
  }

  // A registered station without a session learns that it must sign in.
  ASSERT_TRUE(store_->EnableStation(kLanHost, "").ok());
  // Call defaults to no session and to kLanDevice, whose host is the station just enabled. The
  // device guard now lets the request through, and the missing session turns the earlier 403 into
  // 401.
  Reply station = Call("POST", "/api/roll", R"({"students":[]})");
  EXPECT_EQ(station.status, 401);
  EXPECT_EQ(station.error(), "inicia sesión");

  // While voting is open every configuration write is refused as locked.
  Open();
  // One body carries the key that each of the three paths reads, so the refusal cannot be blamed
  // on missing data.
  for (const char* path : {"/api/courses", "/api/roll", "/api/election"}) {
    Reply locked = Call("POST", path, R"({"title":"t","courses":[],"students":[]})", Who::kAdmin);
    EXPECT_EQ(locked.status, 409) << path;
    EXPECT_EQ(locked.error(), kLocked) << path;
  }
}

TEST_F(ElectionsTest, APhotoOtherThanAnImageDataUrlIsRefusedAndNothingIsSaved) {
  SetUpElection();
  // The whole reply is kept as text and compared after the refusals, so a title or position saved
  // before the photo was checked would show up.
  const std::string before = Call("GET", "/api/election", "", Who::kAdmin).body;
  auto save = [&](const std::string& photo) {
    // In the nested braces after "positions" the outermost pair is the array, the next one its
    // single object, and the innermost ones are key and value pairs. Dropping a level would change
    // the shape of the JSON.
    json body = {{"title", "Otra"},
                 {"positions",
                  {{{"id", "p9"},
                    {"name", "Cargo"},
                    {"candidates", {{{"id", "c9"}, {"name", "Eva"}, {"photo", photo}}}}}}}};
    return Call("POST", "/api/election", body.dump(), Who::kAdmin);
  };
  // Each entry fails for its own reason: a link instead of data, an image type that is not
  // accepted, no image at all, characters outside base64, and size. The last has 256 * 1024 =
  // 262144 digits after its prefix. They decode to 196608 bytes, so it is the text of the URL that
  // exceeds 256 KB, not the picture.
  for (const std::string& photo :
       std::vector<std::string>{"https://tracker.example/pixel.png",
                                "data:image/svg+xml;base64,PHN2Zz4=", "data:text/html,<b>",
                                "data:image/png;base64,no es base64!",
                                "data:image/jpeg;base64," + std::string(256 * 1024, 'A')}) {
    Reply refused = save(photo);
    // The message is cut to 40 characters because the last photo is a quarter of a megabyte long.
    EXPECT_EQ(refused.status, 400) << photo.substr(0, 40);
    EXPECT_EQ(refused.error(),
              "la foto de un candidato debe ser una imagen JPEG, PNG o WebP de hasta 256 KB");
  }
  EXPECT_EQ(Call("GET", "/api/election", "", Who::kAdmin).body, before);

  // The same body with an accepted photo is saved, which proves that the refusals above were about
  // the photo and not about the rest of the request.
  Reply saved = save("data:image/webp;base64,UklGRg==");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.value["positions"][0]["candidates"][0]["photo"],
            "data:image/webp;base64,UklGRg==");
}

// Each listed election's roll size, apart from the list, whose fields stay
// as they are: the list's "voters" over this reads "5 de 8 votaron".
TEST_F(ElectionsTest, TheRollsOfTheListedElectionsCountEachOnesStudents) {
  SetUpElection();
  // Read while there is just one election. Newer ones are listed first, so front() would later
  // give another id.
  const int64_t first = store_->ListElections()->front().ID;
  Open();
  // Sent from loopback, which counts as a station without being enabled. The choices are an empty
  // object, and the student still counts as a voter.
  ASSERT_EQ(Call("POST", "/api/vote", BallotBody(Roll()[0], "{}"), Who::kNobody, kLoopback).status,
            200);
  // Voting has to be closed before the next call, because creating an election is refused while it
  // is open.
  ASSERT_EQ(Call("POST", "/api/open", R"({"open":false})", Who::kAdmin).status, 200);
  Reply created = Call("POST", "/api/elections", "", Who::kAdmin);
  // The title puts the new election on the list. It gets no roll, hence its 0 students below.
  ASSERT_EQ(Call("POST", "/api/election", R"({"title":"Segunda"})", Who::kAdmin).status, 200);

  Reply rolls = Call("GET", "/api/elections/rolls", "", Who::kJuror);
  ASSERT_EQ(rolls.status, 200) << rolls.body;
  // The order of the array is part of the comparison: the newest election comes first, then the
  // first one with the 4 students of Roll().
  EXPECT_EQ(rolls.value, json({{"rolls",
                                {{{"id", created.value["id"]}, {"students", 0}},
                                 {{"id", first}, {"students", Roll().size()}}}}}));
  Reply list = Call("GET", "/api/elections", "", Who::kJuror);
  // Index 1 is the older election, the one that received the vote.
  EXPECT_EQ(list.value["elections"][1]["voters"], 1);
  EXPECT_EQ(list.body.find("students"), std::string::npos);
  EXPECT_EQ(Call("GET", "/api/elections/rolls", "", Who::kNobody).status, 401);
  EXPECT_EQ(Call("POST", "/api/elections/rolls", "", Who::kAdmin).status, 405);
}

TEST_F(ElectionsTest, SelectingOrCreatingAnElectionWaitsUntilVotingIsClosed) {
  SetUpElection();
  // Taken before the second election exists, while front() can only be this one.
  int64_t first = store_->ListElections()->front().ID;
  Reply created = Call("POST", "/api/elections", "", Who::kAdmin);
  ASSERT_EQ(created.status, 200);
  auto select = [&](int64_t id) {
    return Call("POST", "/api/elections/select", "{\"id\":" + std::to_string(id) + "}",
                Who::kAdmin);
  };
  // Creating also makes the new election the active one. It has no title yet, so the read gives
  // null until the first is selected again.
  EXPECT_EQ(Call("GET", "/api/election", "", Who::kAdmin).body, "null\n");
  Reply selected = select(first);
  EXPECT_EQ(selected.body, "{\"status\":\"ok\"}\n");
  EXPECT_EQ(Call("GET", "/api/election", "", Who::kAdmin).value["title"], "Gobierno escolar 2026");

  // While voting is open neither another election nor a new one takes its
  // place, and voting stays open.
  Open();
  // Both requests are sent while the list is built, before the first check runs. The read after
  // the loop therefore sees the state left by the two refusals together.
  for (Reply refused :
       {select(created.value["id"]), Call("POST", "/api/elections", "", Who::kAdmin)}) {
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.error(), "Cierra la votación antes de cambiar de elección.");
  }
  json active = Call("GET", "/api/election", "", Who::kAdmin).value;
  EXPECT_EQ(active["title"], "Gobierno escolar 2026");
  EXPECT_EQ(active["open"], true);
}

TEST_F(ElectionsTest, CoursesAndRollReportTotalsAndWarnings) {
  SetUpElection();
  // The list sent replaces the catalogue of SetUpElection instead of adding to it: the total is 3,
  // and 6 B is no longer a known course. The roll below relies on that for its warning.
  Reply courses = Call("POST", "/api/courses",
                       R"({"courses":[{"grade":"6","name":"A"},{"grade":"7","name":"A"},)"
                       R"({"grade":"8","name":"A"}]})",
                       Who::kAdmin);
  EXPECT_EQ(courses.body, "{\"total\":3}\n");

  // Two rows repeat one student; two course pairs are not in the catalogue.
  Reply roll = Call("POST", "/api/roll",
                    R"({"students":[{"grade":"6","course":"A","name":"Ana"},)"
                    R"({"grade":"6","course":"B","name":"Beto"},)"
                    R"({"grade":" 6 ","course":"A","name":"ana"},)"
                    R"({"grade":"9","course":"C","name":"Ciro"},)"
                    R"({"grade":"6","course":"B","name":"Dora"},)"
                    R"({"grade":"6","course":"A","name":"  "}]})",
                    Who::kAdmin);
  ASSERT_EQ(roll.status, 200) << roll.body;
  // Of the six rows, "ana" in grade " 6 " is Ana again once spaces and case are ignored, and the
  // name made of spaces is dropped, which leaves 4. Beto and Dora are both in 6 B, yet that course
  // is named once. Warnings do not keep a student out: Ciro of 9 C is counted.
  EXPECT_EQ(roll.body, "{\"total\":4,\"warnings\":[\"6 B\",\"9 C\"]}\n");

  // An import replaces the roll, so the total is 1 and not 5. With nothing to warn about the field
  // is null, not an empty array.
  Reply clean = Call("POST", "/api/roll",
                     R"({"students":[{"grade":"6","course":"A","name":"Ana"}]})", Who::kAdmin);
  EXPECT_EQ(clean.body, "{\"total\":1,\"warnings\":null}\n");

  // Stations read the roll without the candidates' photos.
  Reply read = Call("GET", "/api/roll", "", Who::kNobody, kLoopback);
  ASSERT_EQ(read.status, 200);
  ASSERT_EQ(read.value["roll"].size(), 1u);
  EXPECT_EQ(read.value["roll"][0]["name"], "Ana");
  EXPECT_EQ(read.value["roll"][0]["hasVoted"], false);
  // Both sides are parsed values here, so the order of the keys does not matter. The next test
  // compares the bytes.
  EXPECT_EQ(read.value["roll"], json::parse(election::ListToJson(store_->Get()->Roll).dump()));
}

TEST_F(ElectionsTest, TheRollReadByStationsFollowsEveryMarkAndEveryNewRoll) {
  // Builds the expected reply from a full read of the store, down to the final newline, so the
  // endpoint has to match it byte for byte at each stage.
  auto expected = [&] {
    std::optional<election::Election> whole = store_->Get();
    return http::DumpJSON(http::Assembled({{"roll", election::ListToJson(whole->Roll)}})) + "\n";
  };
  auto roll = [&] { return Call("GET", "/api/roll", "", Who::kNobody, kLoopback).body; };
  SetUpElection();
  EXPECT_EQ(roll(), expected());
  Open();
  ASSERT_TRUE(store_->MarkAndVote(StudentOf(Roll()[1]), {}).ok());
  EXPECT_EQ(roll(), expected());  // the kept names with the new mark
  // Without this check the comparison above would also pass if the mark were missing on both
  // sides.
  EXPECT_NE(roll().find("\"hasVoted\":true"), std::string::npos);

  // Closing comes first because an open election blocks a new one, and the title is needed because
  // a roll without a titled election cannot be read.
  ASSERT_TRUE(store_->SetOpen(false).ok());
  ASSERT_TRUE(store_->CreateElection().ok());
  ASSERT_TRUE(store_->SetBasics("Otra", {}).ok());
  // The name holds characters that a JSON writer may escape, so the two texts agree only if both
  // escape them alike.
  ASSERT_TRUE(store_->ImportRoll({Student("9", "A", "<Zoe & Ana>")}).ok());
  EXPECT_EQ(roll(), expected());
  // An empty import clears the roll, and the reply then holds null instead of an empty array.
  ASSERT_TRUE(store_->ImportRoll({}).ok());
  EXPECT_EQ(roll(), "{\"roll\":null}\n");
}

TEST_F(ElectionsTest, TheMarksAloneFollowEveryVoteUnderATagThatNamesTheRoll) {
  auto marks = [&] { return Call("GET", "/api/roll/marks", "", Who::kNobody, kLoopback).value; };
  SetUpElection();
  json before = marks();
  EXPECT_EQ(before["count"], 4);
  // Marks are packed as bits and written in hexadecimal: four students fit in one byte, hence two
  // digits.
  EXPECT_EQ(before["voted"], "00");
  Open();
  ASSERT_TRUE(store_->MarkAndVote(StudentOf(Roll()[1]), {}).ok());
  ASSERT_TRUE(store_->MarkAndVote(StudentOf(Roll()[3]), {}).ok());
  json after = marks();
  // Counting from 0, student 1 sets the bit worth 2 and student 3 the bit worth 8; together they
  // make 10, which is 0a.
  EXPECT_EQ(after["voted"], "0a") << "students 1 and 3";
  EXPECT_EQ(after["roll"], before["roll"]) << "the same names";

  // The tag names the roll by its content: the same after a restart, and
  // another for another roll.
  server_ = std::make_unique<Api>(store_, auth_, ApiOptions{});
  router_ = std::make_unique<Router>(WebTree(std::span<const WebFile>()));
  server_->RegisterRoutes(*router_);
  EXPECT_EQ(marks(), after);
  ASSERT_TRUE(store_->SetOpen(false).ok());
  ASSERT_TRUE(store_->CreateElection().ok());
  ASSERT_TRUE(store_->SetBasics("Otra", {}).ok());
  ASSERT_TRUE(store_->ImportRoll({Student("9", "A", "Zoe")}).ok());
  json other = marks();
  EXPECT_NE(other["roll"], after["roll"]);
  // One student still takes a whole byte, and the marks of the former election do not carry over.
  EXPECT_EQ(other["voted"], "00");
  EXPECT_EQ(Call("POST", "/api/roll/marks", "{}", Who::kNobody, kLoopback).status, 405);
  EXPECT_EQ(Call("GET", "/api/roll/marks", "", Who::kNobody, kLanDevice).status, 403);
}

TEST_F(ElectionsTest, RollImportIntoAnUntitledElectionAnswersFromTheStoredRoll) {
  // Courses and roll can be stored before the election has a title; only reading the roll has to
  // wait.
  ASSERT_TRUE(store_->SetCourses({{"6", "A"}}).ok());
  Reply roll = Call("POST", "/api/roll",
                    R"({"students":[{"grade":"6","course":"A","name":"Ana"},)"
                    R"({"grade":"6","course":"B","name":"Beto"}]})",
                    Who::kAdmin);
  EXPECT_EQ(roll.status, 200);
  EXPECT_EQ(roll.body, "{\"total\":2,\"warnings\":[\"6 B\"]}\n");

  // No titled election: the roll is there but cannot be read yet.
  Reply read = Call("GET", "/api/roll", "", Who::kAdmin);
  EXPECT_EQ(read.status, 404);
  EXPECT_EQ(read.error(), "no hay una elección creada");
}

// Each stage repairs just the fault reported before it, so the next check in line is the one that
// answers. A missing election gives 400, an incomplete one 409.
TEST_F(ElectionsTest, OpeningChecksTheElectionFirst) {
  // No election at all.
  Reply none = Call("POST", "/api/open", R"({"open":true})", Who::kOperator);
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.error(), "no hay una elección creada");

  // SetBasics works here with no CreateElection before it.
  ASSERT_TRUE(store_->SetBasics("E", {}).ok());
  Reply no_positions = Call("POST", "/api/open", R"({"open":true})", Who::kOperator);
  EXPECT_EQ(no_positions.status, 409);
  EXPECT_EQ(no_positions.error(), "necesitas al menos un cargo con un candidato");

  // The second position has no candidates and the roll is empty: the
  // position is named first.
  ASSERT_TRUE(store_
                  ->SetBasics("E", {Pos("a", "Personero", "all", {Cand("c", "Ana")}),
                                    Pos("b", "Contralor", "all", {})})
                  .ok());
  Reply empty_position = Call("POST", "/api/open", R"({"open":true})", Who::kOperator);
  EXPECT_EQ(empty_position.status, 409);
  EXPECT_NE(empty_position.error().find("Contralor"), std::string::npos);

  // Saving again without the empty position leaves the roll as the only thing missing.
  ASSERT_TRUE(store_->SetBasics("E", {Pos("a", "Personero", "all", {Cand("c", "Ana")})}).ok());
  Reply no_roll = Call("POST", "/api/open", R"({"open":true})", Who::kOperator);
  EXPECT_EQ(no_roll.status, 409);
  EXPECT_EQ(no_roll.error(), "necesitas cargar el padrón de estudiantes");

  ASSERT_TRUE(store_->ImportRoll(Roll()).ok());
  // The key "Open" is accepted like "open". The reply repeats the new state, and the store is read
  // as well to confirm it.
  EXPECT_EQ(Call("POST", "/api/open", R"({"Open":true})", Who::kOperator).body,
            "{\"open\":true}\n");
  EXPECT_TRUE(store_->GetBallot()->Open);
  EXPECT_EQ(Call("POST", "/api/open", R"({"open":false})", Who::kAdmin).body, "{\"open\":false}\n");
  // A null body is read as open: false and accepted, whereas an empty body is refused with 400 in
  // the table of statuses above.
  EXPECT_EQ(Call("POST", "/api/open", "null", Who::kAdmin).body, "{\"open\":false}\n");
}

}  // namespace
}  // namespace pelmora::api::testing
