/*
 * Pins down the JSON written for election records and the rules for reading request bodies.
 * Written text is compared byte for byte, so key order and omitted fields matter. Reading starts
 * with ParseBody, which gives no value for a body it cannot decode, and continues with FieldReader
 * or the FromJson functions. There, null or missing data reads as empty, while a wrong type in a
 * field that is read makes the whole read fail.
 */
#include "election/json.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace pelmora::election {
namespace {

// --- Writing --------------------------------------------------------------

TEST(ToJson, AnEmptyElectionWritesNullListsAndEmptyMilestones) {
  // Empty lists are written as null, not as [], while milestones stays an object even with nothing
  // in it.
  EXPECT_EQ(ToJson(Election{}).dump(),
            R"({"title":"","positions":null,"courses":null,"open":false,"checkIn":false,)"
            R"("votes":null,)"
            R"("roll":null,"milestones":{}})");
}

TEST(ToJson, RecordsKeepDeclaredOrderAndOmitEmptyOptionalTexts) {
  // Grade, course and photo vanish when empty, but id and name are written. A position, by
  // contrast, keeps its candidates key and writes null for an empty list.
  EXPECT_EQ(ToJson(Candidate{"c1", "Ana", "", "", ""}).dump(), R"({"id":"c1","name":"Ana"})");
  EXPECT_EQ(
      ToJson(Candidate{"c1", "Ana", "10", "A", "data:image/jpeg;base64,AA=="}).dump(),
      R"({"id":"c1","name":"Ana","grade":"10","course":"A","photo":"data:image/jpeg;base64,AA=="})");
  EXPECT_EQ(ToJson(Position{"p", "Personero", "grade", {}}).dump(),
            R"({"id":"p","name":"Personero","scope":"grade","candidates":null})");
  EXPECT_EQ(ToJson(Student{"75717bcaa5ba2895", "10", "A", "Ana", true}).dump(),
            R"({"id":"75717bcaa5ba2895","grade":"10","course":"A","name":"Ana","hasVoted":true})");
  EXPECT_EQ(ToJson(Course{"10", "A"}).dump(), R"({"grade":"10","name":"A"})");
}

TEST(ToJson, ChoicesGoInAscendingByteOrder) {
  // In UTF-8, B is 0x42, a is 0x61, b is 0x62 and é starts with 0xC3, which gives the expected
  // order whatever the order of insertion. The blank choice for "a" is kept as an empty string.
  Vote vote{{{"é", "1"}, {"b", "2"}, {"a", ""}, {"B", "3"}}};
  EXPECT_EQ(ToJson(vote).dump(), R"({"choices":{"B":"3","a":"","b":"2","é":"1"}})");
  EXPECT_EQ(ToJson(Vote{}).dump(), R"({"choices":{}})");
}

TEST(ToJson, MilestonesWritePresentTimesWithTheirZoneAndNoFraction) {
  Milestones milestones;
  // The offset must survive as it is: the time is not converted to UTC. In the next value only
  // ".250" is dropped and the Z stays.
  milestones.OpenedAt = "2026-08-15T09:30:00-05:00";
  milestones.ClosedAt = "2026-08-15T15:00:00.250Z";
  EXPECT_EQ(ToJson(milestones).dump(),
            R"({"openedAt":"2026-08-15T09:30:00-05:00","closedAt":"2026-08-15T15:00:00Z"})");
  // Set last but expected first, so the key order is fixed and does not follow the order of
  // assignment.
  milestones.RollImportedAt = "2026-08-14T20:00:00+01:00";
  EXPECT_EQ(ToJson(milestones).begin().key(), "rollImportedAt");
}

TEST(ToJson, TimesThatAreNoStoredTimesAreWrittenAsTheyAreAndStayStable) {
  // Found by fuzzing: cutting at any "." changed such texts on every rewrite.
  for (std::string text :
       {"2026BBco.rB-08-15T09:30:00-0.:00", "2026-08-15T09:30:00.5.5Z", "2026-08-15T09:30:00.x"}) {
    Milestones milestones;
    milestones.OpenedAt = text;
    // Feeds the written text back in and writes it again. Cutting one fraction from
    // "2026-08-15T09:30:00.5.5Z" would leave "2026-08-15T09:30:00.5Z", which the next write would
    // shorten once more.
    std::string once = ToJson(milestones)["openedAt"];
    milestones.OpenedAt = once;
    EXPECT_EQ(ToJson(milestones)["openedAt"], once) << text;
  }
  Milestones odd;
  odd.OpenedAt = "2026BBco.rB";
  EXPECT_EQ(ToJson(odd)["openedAt"], "2026BBco.rB");
}

// --- Round trips ----------------------------------------------------------

Election FullElection() {
  // Extends the worked example with a grade scope, a candidate with all optional texts, courses, a
  // ballot without choices and two milestones, so that a dump of it covers most of the format.
  Election election = testing::WorkedExample();
  election.Positions[0].Scope = "grade";
  election.Positions[0].Candidates[0] = Candidate{"c2", "Candidato B", "10", "A", "data:x"};
  election.Courses = {Course{"10", "A"}, Course{"11", "B"}};
  election.Open = true;
  election.Votes.push_back(Vote{});
  election.Milestones.RollImportedAt = "2026-08-14T20:00:00Z";
  election.Milestones.OpenedAt = "2026-08-15T09:30:00-05:00";
  return election;
}

TEST(RoundTrip, AnElectionsTitleAndPositionsReadBackAsTheyWereWritten) {
  // Takes over just the title and positions, because ElectionFromJson leaves parts such as the
  // roll and votes unread; with those filled, the second text would differ from the first. The
  // plain Election{} in the loop covers null positions.
  Election saved;
  saved.Title = FullElection().Title;
  saved.Positions = FullElection().Positions;
  for (const Election& election : {Election{}, saved}) {
    const std::string text = ToJson(election).dump();
    const auto parsed = ParseBody(text);
    ASSERT_TRUE(parsed);
    const auto read = ElectionFromJson(*parsed);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(ToJson(*read).dump(), text);
  }
}

TEST(RoundTrip, CourseAndStudentListsReadBack) {
  // The course with an empty grade checks that an empty text survives the trip.
  const std::vector<Course> courses = {Course{"10", "A"}, Course{"", "B"}};
  const auto read_courses = CoursesFromJson(ListToJson(courses));
  ASSERT_TRUE(read_courses);
  EXPECT_EQ(ListToJson(*read_courses), ListToJson(courses));

  const std::vector<Student> roll = testing::WorkedExample().Roll;
  const auto read_roll = StudentsFromJson(ListToJson(roll));
  ASSERT_TRUE(read_roll);
  EXPECT_EQ(ListToJson(*read_roll), ListToJson(roll));

  // nullptr converts to a JSON null, which must read as an empty list and not as a failure.
  EXPECT_EQ(CoursesFromJson(nullptr)->size(), 0u);
  EXPECT_EQ(StudentsFromJson(nullptr)->size(), 0u);
}

// --- Reading request bodies -------------------------------------------------

// Decodes {title, id, open, choices} as a handler would, and sums up what it
// read; nothing on a decoding failure.
std::optional<std::string> Decode(std::string_view body) {
  const auto value = ParseBody(body);
  if (!value) return std::nullopt;
  FieldReader reader(*value);
  std::string summary = reader.Text("title") + "|" + std::to_string(reader.Integer("id")) + "|" +
                        (reader.Flag("open") ? "true" : "false") + "|";
  // The pairs come out in key order, which is why the case that sends p2 before p1 expects
  // "p1=,p2=c,".
  for (const auto& [position, candidate] : reader.TextMap("choices")) {
    summary += position + "=" + candidate + ",";
  }
  // Failures collect in the reader while the getters go on returning values, so one check after
  // the last getter covers all four fields.
  if (!reader.ok()) return std::nullopt;
  return summary;
}

// Opens depth lists and closes them again: Nested(2) is "[[]]".
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseBody, DecodingCases) {
  const std::optional<std::string> kFails;
  // The expected text has the form title|id|open|choices, as built by Decode, and no value means
  // that the body must be refused. A field left empty shows as "", 0 or false.
  struct Case {
    std::string body;
    std::optional<std::string> expected;
  };
  // Some cases sit right at a limit. 9223372036854775807 is the largest signed 64-bit integer, and
  // one more must fail rather than wrap. The byte 0xFF never occurs in UTF-8, and 0xC3 needs a
  // second byte that the closing quote is not. Nesting of 500 passes and 600 fails, while 100000
  // open brackets would exhaust the stack of a parser that recursed without a limit.
  const Case cases[] = {
      // The first value only.
      {R"({"title":"a"} and then some)", "a|0|false|"},
      {R"({"title":"a"}{"title":"b"})", "a|0|false|"},
      {"  \n{\"id\":7}\n", "|7|false|"},
      // Letter case ignored, an exact match preferred, else the later match.
      {R"({"TITLE":"x","Open":true,"ID":2})", "x|2|true|"},
      {R"({"Title":"x","title":"y","TITLE":"z"})", "y|0|false|"},
      {R"({"TITLE":"x","Title":"z"})", "z|0|false|"},
      {R"({"t\u0069tle":"escaped"})", "escaped|0|false|"},
      {"{\"choice\u017F\":{\"p\":\"c\"}}", "|0|false|p=c,"},  // long s folds to s
      // Missing or null leaves a field empty; unknown keys are ignored.
      {"null", "|0|false|"},
      {"null garbage", "|0|false|"},
      {"{}", "|0|false|"},
      {R"({"title":null,"id":null,"open":null,"choices":null})", "|0|false|"},
      {R"({"other":[[{"deep":[1,2.5,"x"]}]],"title":"a"})", "a|0|false|"},
      {R"({"choices":{"p2":"c","p1":null}})", "|0|false|p1=,p2=c,"},
      // Integers that fit 64 bits, and only JSON integers.
      {R"({"id":9223372036854775807})", "|9223372036854775807|false|"},
      {R"({"id":-9223372036854775808})", "|-9223372036854775808|false|"},
      {R"({"id":9223372036854775808})", kFails},
      {R"({"id":"3"})", kFails},
      {R"({"id":3.5})", kFails},
      {R"({"id":3.0})", kFails},
      {R"({"id":1e2})", kFails},
      // Other wrong types.
      {R"({"title":3})", kFails},
      {R"({"title":["a"]})", kFails},
      {R"({"open":"true"})", kFails},
      {R"({"open":1})", kFails},
      {R"({"choices":[]})", kFails},
      {R"({"choices":{"p":1}})", kFails},
      {R"(["title"])", kFails},
      {R"("title")", kFails},
      {"42", kFails},
      // Empty, malformed, too deep, not UTF-8.
      {"", kFails},
      {" \r\n\t", kFails},
      {R"({"title":)", kFails},
      {R"({title:"a"})", kFails},
      {"{\"title\":\"a\",}", kFails},
      {"nul", kFails},
      {"{\"title\":\"\xff\"}", kFails},
      {"{\"title\":\"a\xc3\"}", kFails},
      {"\xef\xbb\xbf{}", "|0|false|"},  // a byte-order mark is skipped
      {"{\"other\":" + Nested(500) + "}", "|0|false|"},
      {"{\"other\":" + Nested(600) + "}", kFails},
      {std::string(100000, '['), kFails},
      {std::string(100000, '{'), kFails},
      {Nested(100000), kFails},
  };
  for (const Case& c : cases) {
    // Shows only the start of the body on failure, since some are 100000 characters or longer.
    EXPECT_EQ(Decode(c.body), c.expected) << c.body.substr(0, 80);
  }
}

TEST(ParseBody, DamagedBodiesNeverCrashOrThrow) {
  const std::string body = ToJson(FullElection()).dump();
  // The fixed seed produces the same 3000 bodies on every run, so a failure can be repeated. The
  // arithmetic is unsigned and wraps around by definition.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    // The + 1 lets the cut fall anywhere from an empty body to the complete one.
    std::string damaged = body.substr(0, next() % (body.size() + 1));
    // Overwrites up to three bytes. The check for an empty string comes before the body of the
    // loop, where the remainder by size() would otherwise divide by zero.
    for (int flips = next() % 4; flips > 0 && !damaged.empty(); --flips) {
      // The new value comes from the top eight bits, because the low bits of such a generator
      // repeat after short cycles.
      damaged[next() % damaged.size()] = static_cast<char>(next() >> 24);
    }
    const auto value = ParseBody(damaged);
    // The result is dropped on purpose: damaged text may still be valid, so the test asks only
    // that reading it neither crashes nor throws.
    if (value) ElectionFromJson(*value);
  }
}

TEST(ElectionFromJson, ReadsNestedRecordsByTheSameRules) {
  // Mixes key spellings, null values, an unknown key and trailing text, so the leniency shown for
  // flat bodies is checked at depth too.
  const auto value = ParseBody(R"({"Title":"Consejo","positions":[
      {"id":"p1","NAME":"Personero","candidates":[{"id":"c1","name":"Ana","photo":null},null]},
      {"id":"p2","name":"Contralor","candidates":null}],
      "roll":[{"name":"Luis","hasvoted":true}],"votes":[{"choices":{"p1":"c1"}}],
      "milestones":null,"CHECKIN":true,"unknown":{"a":1}} trailing)");
  ASSERT_TRUE(value);
  const auto election = ElectionFromJson(*value);
  ASSERT_TRUE(election);
  EXPECT_EQ(election->Title, "Consejo");
  EXPECT_TRUE(election->CheckIn);
  // Asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(election->Positions.size(), 2u);
  EXPECT_EQ(election->Positions[0].Name, "Personero");
  ASSERT_EQ(election->Positions[0].Candidates.size(), 2u);
  EXPECT_EQ(election->Positions[0].Candidates[1].ID, "");  // a null item reads empty
  EXPECT_TRUE(election->Positions[1].Candidates.empty());
  // What a save does not use is left unread.
  EXPECT_TRUE(election->Roll.empty());
  EXPECT_TRUE(election->Votes.empty());
}

TEST(ElectionFromJson, AWrongTypeInTheTitleOrPositionsIsAFailure) {
  // These bodies are all valid JSON, so ParseBody must accept them and the refusal must come from
  // ElectionFromJson. One numeric name inside a candidate is enough to reject the whole election,
  // not just that record.
  for (const char* body : {
           R"({"positions":{}})",
           R"({"positions":[{"candidates":[{"name":5}]}]})",
           R"({"positions":["p1"]})",
           R"({"title":5})",
           R"({"title":"t","checkIn":"sí"})",
           R"(["not","an","object"])",
       }) {
    const auto value = ParseBody(body);
    ASSERT_TRUE(value) << body;
    EXPECT_FALSE(ElectionFromJson(*value)) << body;
  }
  // Keys that a save does not use are not read, whatever they hold.
  for (const char* body : {R"({"courses":[{"grade":10}]})", R"({"votes":[{"choices":["p1"]}]})",
                           R"({"open":"yes"})", R"({"milestones":[]})"}) {
    const auto value = ParseBody(body);
    ASSERT_TRUE(value) << body;
    EXPECT_TRUE(ElectionFromJson(*value)) << body;
  }
  // An object in place of the list fails, and so does a list whose item is a number instead of a
  // student.
  EXPECT_FALSE(CoursesFromJson(ordered_json::object()));
  EXPECT_FALSE(StudentsFromJson(ordered_json::array({1})));
}

TEST(FieldReader, ListGettersReadNullOrMissingAsEmptyAndFailOnWrongTypes) {
  const auto value = ParseBody(R"({"courses":null,"Students":[{"name":"Ana"}],"bad":"x"})");
  ASSERT_TRUE(value);
  FieldReader reader(*value);
  EXPECT_TRUE(reader.Courses("courses").empty());
  EXPECT_TRUE(reader.Courses("missing").empty());
  // The key in the body is "Students", so list getters ignore letter case as well.
  EXPECT_EQ(reader.Students("students").at(0).Name, "Ana");
  EXPECT_TRUE(reader.ok());
  // A wrong type also gives an empty list, just like null, so only ok() tells the two apart.
  EXPECT_TRUE(reader.Students("bad").empty());
  EXPECT_FALSE(reader.ok());
}

}  // namespace
}  // namespace pelmora::election
