/*
 * Covers the record written at the first opening: a seal over a fixed text of the configuration,
 * the number of students, the empty box and the time. The expected text is built by hand, so the
 * seal is checked against something other than the store's own code. Further tests settle when the
 * record is written, kept or dropped, how an edit made by SQL separates SealNow from Seal, and
 * what the history of openings and closings holds. The last one runs the README's shell recipe on
 * a backup.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "store/store.h"
#include "store_fixture.h"

namespace pelmora::store::testing {
namespace {

using OpeningTest = StoreTest;

// Upper-case hexadecimal of the text's bytes, as SQLite's hex() writes it.
std::string H(const std::string& text) {
  std::string hex = platform::Hex(text);
  // The cast is needed because toupper is undefined for negative values, which bytes of non-ASCII
  // text are where char is signed.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

election::Candidate Cand(std::string id, std::string name, std::string grade, std::string course,
                         std::string photo) {
  return {std::move(id), std::move(name), std::move(grade), std::move(course), std::move(photo)};
}

// Two positions given in the order pz, pa (against the order of their ids),
// candidates k2 before k1, a non-ASCII name, and a roll of two.
void SetUpSmallElection(Store& store) {
  // The helper returns void because ASSERT_TRUE needs a function without a return value.
  ASSERT_TRUE(
      store
          .SetBasics("Consejo", {{"pz",
                                  "Ñu",
                                  "grade",
                                  {Cand("k2", "B", "10", "A", "x"), Cand("k1", "A", "11", "", "")}},
                                 {"pa", "Jo", "all", {Cand("k3", "C", "", "", "")}}})
          .ok());
  ASSERT_TRUE(
      store.ImportRoll({{"", "10", "A", "Eva", false}, {"", "11", "B", "Gil", false}}).ok());
}

std::string SmallElectionText() {
  std::string eva = election::StudentID("10", "A", "Eva");
  std::string gil = election::StudentID("11", "B", "Gil");
  // Each position is followed by its own candidates, in saved order, and the students come last.
  // Fields are hex, so a colon or line break inside a name cannot be taken for a separator. "Ñu"
  // gives C39175, as the Ñ takes two bytes in UTF-8, and a missing value leaves its field empty:
  // k3, with no grade, course or photo, ends in three colons.
  return "cargo:707A:C39175:6772616465\n"
         "candidato:6B32:42:3130:41:78\n"
         "candidato:6B31:41:3131::\n"
         "cargo:7061:4A6F:616C6C\n"
         "candidato:6B33:43:::\n"
         "estudiante:" +
         H(eva) +
         ":3130:41:457661\n"
         "estudiante:" +
         H(gil) + ":3131:42:47696C\n";
}

TEST_F(OpeningTest, TheFirstOpeningRecordsTheEmptyBoxAndTheSealOfTheCanonicalText) {
  SetUpSmallElection(store());
  // Before any opening there is a named error and not an empty record.
  EXPECT_TRUE(store().Opening().status().Is(ErrNotOpenedYet));
  ASSERT_TRUE(store().SetOpen(true, "profe").ok());

  Result<OpeningRecord> record = store().Opening();
  ASSERT_TRUE(record.ok()) << record.status().message();
  EXPECT_EQ(record.value().Seal, ConfigurationSeal(SmallElectionText()));
  // Ties the seal to plain SHA-256 in hex, so that a standard tool can recompute it.
  EXPECT_EQ(record.value().Seal, platform::Hex(platform::Sha256(SmallElectionText())));
  EXPECT_EQ(record.value().SealNow, record.value().Seal);
  EXPECT_EQ(record.value().Students, 2);
  EXPECT_EQ(record.value().Ballots, 0);
  // The record and the election row hold the same moment.
  EXPECT_EQ(record.value().OpenedAt, Text("SELECT opened_at FROM elections"));
}

// The jury's check-in adds one line after the others: an election without
// it keeps the text, and so the seal, that it had before the option existed.
TEST_F(OpeningTest, TheJurysCheckInAddsTheLastLineOfTheText) {
  SetUpSmallElection(store());
  // The positions are read back and saved again unchanged, so the third argument is the only
  // difference from the small election above.
  ASSERT_TRUE(store().SetBasics("Consejo", store().GetBallot()->Positions, true).ok());
  ASSERT_TRUE(store().SetOpen(true).ok());
  EXPECT_EQ(store().Opening().value().Seal,
            ConfigurationSeal(SmallElectionText() + "identificacion:1\n"));
}

TEST_F(OpeningTest, NoElectionAndNoOpeningAreToldApart) {
  EXPECT_TRUE(store().Opening().status().Is(ErrNoElection));
  SetUpElection(/*open=*/false);
  Status status = store().Opening().status();
  EXPECT_TRUE(status.Is(ErrNotOpenedYet));
  EXPECT_EQ(status.message(), "la votación aún no se ha abierto");
}

TEST_F(OpeningTest, AnOpeningThatFailsLeavesNoRecordAndNoHistory) {
  SetUpElection(/*open=*/false);
  // The history's insert fails inside the opening's transaction.
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON voting_events BEGIN SELECT RAISE(ABORT,'no'); END");
  // The open flag, the record and the history entry stand or fall together: when the last is
  // refused, the election stays closed and no record remains.
  EXPECT_FALSE(store().SetOpen(true).ok());
  EXPECT_EQ(Int("SELECT open FROM elections"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM opening_records"), 0);
  Exec("DROP TRIGGER refuse");
  // The same call succeeds once the trigger is gone, so the failed attempt left nothing in its
  // way.
  ASSERT_TRUE(store().SetOpen(true).ok());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM opening_records"), 1);
}

TEST_F(OpeningTest, OnlyTheFirstOpeningWritesTheRecord) {
  SetUpElection(/*open=*/true);
  std::string first = store().Opening().value().OpenedAt;
  // Puts a recognisable time in the record. The openings here follow so quickly that a rewritten
  // record might carry the same time and go unnoticed.
  Exec("UPDATE opening_records SET opened_at='2026-01-01T08:00:00Z'");
  ASSERT_TRUE(store().SetOpen(false).ok());
  ASSERT_TRUE(store().SetOpen(true).ok());  // reopened with the box still empty
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  ASSERT_TRUE(store().SetOpen(false).ok());
  // The second reopening finds a ballot in the box, the first found none; neither may touch the
  // record.
  ASSERT_TRUE(store().SetOpen(true).ok());
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(store().Opening().value().OpenedAt, "2026-01-01T08:00:00Z");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM opening_records"), 1);
}

TEST_F(OpeningTest, AnOpeningWithBallotsAlreadyInTheBoxWritesNoRecord) {
  // A file from before opening records: ballots exist, no record.
  SetUpElection(/*open=*/true);
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  Exec("DELETE FROM opening_records");
  ASSERT_TRUE(store().SetOpen(false).ok());
  // With a ballot inside, the box can no longer be recorded as empty, so the opening succeeds but
  // writes no record.
  ASSERT_TRUE(store().SetOpen(true).ok());
  EXPECT_TRUE(store().Opening().status().Is(ErrNotOpenedYet));
}

TEST_F(OpeningTest, AConfigurationChangedBeforeTheFirstBallotIsRecordedAtTheNextOpening) {
  SetUpSmallElection(store());
  ASSERT_TRUE(store().SetOpen(true).ok());
  ASSERT_TRUE(store().SetOpen(false).ok());
  // Allowed because no one has voted. The import discards the record of the earlier opening, which
  // described the old roll.
  ASSERT_TRUE(store().ImportRoll({{"", "10", "A", "Eva", false}}).ok());
  EXPECT_TRUE(store().Opening().status().Is(ErrNotOpenedYet));
  ASSERT_TRUE(store().SetOpen(true).ok());
  // One student and not two: the new record describes the roll as it was imported the second time.
  EXPECT_EQ(store().Opening().value().Students, 1);
}

TEST_F(OpeningTest, AChangeBehindTheStoresBackShowsInTheSealNow) {
  SetUpElection(/*open=*/true);
  // An edit made directly in the database, and whether the seal must notice it. Candidates,
  // students, positions and the check-in option are sealed; voting marks and the title are not.
  struct Change {
    const char* sql;
    bool changes_seal;
  };
  for (const Change& change : std::vector<Change>{
           {"UPDATE candidates SET name='Ana María' WHERE id='a1'", true},
           {"UPDATE candidates SET photo='data:image/jpeg;base64,AA' WHERE id='a2'", true},
           {"UPDATE students SET name='Eva Luna' WHERE name='Eva'", true},
           {"UPDATE positions SET scope='grade' WHERE id='p1'", true},
           {"UPDATE elections SET check_in=1", true},
           {"UPDATE students SET has_voted=1", false},
           {"UPDATE elections SET title='Otro'", false},
       }) {
    SCOPED_TRACE(change.sql);
    // Starts each case from a fresh store, so that nothing kept in memory by the previous case can
    // hide the edit.
    Reopen();
    std::string before = store().Opening().value().SealNow;
    // The savepoint undoes each edit once it has been read, so every case starts from the sealed
    // configuration and `before` equals the stored seal.
    Exec("SAVEPOINT s");
    Exec(change.sql);
    OpeningRecord record = store().Opening().value();
    Exec("ROLLBACK TO s");
    Exec("RELEASE s");
    EXPECT_EQ(record.SealNow != before, change.changes_seal);
    // The stored seal does not follow the edit, which is what makes the difference visible.
    EXPECT_EQ(record.Seal, before);
  }
}

TEST_F(OpeningTest, EveryOpeningAndClosingIsKeptInOrderWithItsBallotsAndWho) {
  SetUpElection(/*open=*/false);
  ASSERT_TRUE(store().SetOpen(true, "profe").ok());
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  ASSERT_TRUE(store().SetOpen(false, "ana").ok());
  // No user is given here, and the history then names "este computador".
  ASSERT_TRUE(store().SetOpen(true).ok());
  ASSERT_TRUE(store().MarkAndVote(Gina(), {}).ok());
  ASSERT_TRUE(store().SetOpen(false, "profe").ok());
  ASSERT_TRUE(store().CreateElection().ok());

  // Returns to the first election after another was created, since Opening answers for the active
  // one.
  ASSERT_TRUE(store().SelectElection(1).ok());
  std::vector<VotingEvent> events = store().Opening().value().Events;
  ASSERT_EQ(events.size(), 4u);
  std::vector<std::tuple<std::string, std::string, int64_t>> seen;
  for (const VotingEvent& event : events) {
    seen.emplace_back(event.Kind, event.User, event.Ballots);
    EXPECT_TRUE(parseTime(event.At, true).has_value()) << event.At;
  }
  using Row = std::tuple<std::string, std::string, int64_t>;
  // The number is the ballots in the box at that moment: none at first, one at the close and the
  // reopening, two at the end.
  EXPECT_EQ(seen, (std::vector<Row>{{"apertura", "profe", 0},
                                    {"cierre", "ana", 1},
                                    {"apertura", "este computador", 1},
                                    {"cierre", "profe", 2}}));
}

// The README tells a jury how to recompute the seal from a copy of the file
// with the sqlite3 program and sha256sum; its command must give the seal.
TEST_F(OpeningTest, TheReadmeRecipeRecomputesTheStoredSeal) {
  std::ifstream readme(std::string(PELMORA_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::stringstream text;
  text << readme.rdbuf();
  std::string whole = text.str();
  // The marker picks out the right block, whatever other shell examples the README has before it.
  size_t marker = whole.find("<!-- opening-seal-recipe -->");
  ASSERT_NE(marker, std::string::npos);
  size_t start = whole.find("```sh\n", marker);
  ASSERT_NE(start, std::string::npos);
  // Skips the opening fence, which is six characters long with its line break.
  start += 6;
  size_t end = whole.find("```", start);
  std::string recipe = whole.substr(start, end - start);

  SetUpSmallElection(store());
  ASSERT_TRUE(store().SetOpen(true).ok());
  std::string copy = folder_.File("copia.db");
  ASSERT_TRUE(store().Backup(copy).ok());
  // The recipe runs in a folder of its own, on a copy named pelmora.db, so it never touches the
  // live database of that name. The && chain stops at the first failure, and the quotes allow for
  // spaces in the path.
  std::string command = "cd '" + folder_.File("") + "' && cp copia.db pelmora.db.copy && " +
                        "mkdir -p jurado && mv pelmora.db.copy jurado/pelmora.db && cd jurado && " +
                        recipe;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[256] = {};
  std::string output;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // The output is read to its end first; the exit status then shows whether a step of the chain
  // failed.
  ASSERT_EQ(pclose(pipe), 0) << output;
  // A SHA-256 in hex has 64 digits, and sha256sum prints the file's name after them, so only the
  // start is compared.
  EXPECT_EQ(output.substr(0, 64), store().Opening().value().Seal) << output;
}

}  // namespace
}  // namespace pelmora::store::testing
