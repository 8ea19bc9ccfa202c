/*
 * Checks how votes cast on paper sit beside ballots cast through the store. MarkOnPaper uses up
 * the same single vote as MarkAndVote but adds no ballot row, and its marks become the totals that
 * SavePaperCount checks a hand count against. The order is therefore fixed: open, mark the voters,
 * close, then save the count.
 */
#include <gtest/gtest.h>

#include "store/store.h"
#include "store_fixture.h"

namespace pelmora::store::testing {
namespace {

using PaperTest = StoreTest;
using election::PaperCount;

TEST_F(PaperTest, AMarkOnPaperIsTheStudentsOneVoteAndLeavesNothingElse) {
  SetUpElection(/*open=*/false);
  EXPECT_TRUE(store().MarkOnPaper(Eva()).Is(ErrVotingClosed));
  ASSERT_TRUE(store().SetOpen(true).ok());
  // Every column of the student's row but the two marks.
  const std::string row =
      "SELECT quote(election_id)||quote(grade)||quote(course)||quote(name)||quote(ord)||"
      "quote(cast_digest) FROM students WHERE id='" +
      Eva() + "'";
  // quote() turns NULL into the word NULL, so one empty column cannot make the whole concatenation
  // NULL. Text would then return "" both times and the comparison below would prove nothing.
  const std::string before = Text(row);

  ASSERT_TRUE(store().MarkOnPaper(Eva()).ok());
  EXPECT_EQ(Marks(), 1);
  EXPECT_EQ(Ballots(), 0);
  // The mark, and nothing beside it: no time, no juror, no digest.
  EXPECT_EQ(Text(row), before);
  EXPECT_EQ(Text("SELECT has_voted || on_paper FROM students WHERE id='" + Eva() + "'"), "11");
  EXPECT_TRUE(store().MarkOnPaper(Eva()).Is(ErrAlreadyVoted));
  EXPECT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).Is(ErrAlreadyVoted));

  ASSERT_TRUE(store().MarkAndVote(Fabio(), {{"p1", "a1"}}).ok());
  EXPECT_TRUE(store().MarkOnPaper(Fabio()).Is(ErrAlreadyVoted));
  EXPECT_TRUE(store().MarkOnPaper("0000000000000000").Is(ErrNotOnRoll));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM students WHERE on_paper=1"), 1);
  // Turnout adds both ways of voting: Eva on paper and Fabio by ballot make 2.
  EXPECT_EQ(store().Participation().Voted, 2);
  EXPECT_EQ(store().PaperVoterIDs(), std::vector<std::string>{Eva()});
  std::optional<election::Election> loaded = store().Get();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->PaperVoters(), 1);
  EXPECT_TRUE(loaded->Roll[0].OnPaper);
  EXPECT_EQ(store().GetStudent(Eva())->OnPaper, true);
}

TEST_F(PaperTest, TheCountIsSavedAfterTheCloseWhenItAddsUpAndEachChangeEntersTheHistory) {
  SetUpElection(/*open=*/true);
  ASSERT_TRUE(store().MarkOnPaper(Eva()).ok());   // grade 10
  ASSERT_TRUE(store().MarkOnPaper(Gina()).ok());  // grade 11
  ASSERT_TRUE(store().MarkAndVote(Fabio(), {{"p1", "a2"}}).ok());
  // With Eva and Gina on paper, p1 must add up to 2: 1 for a1, 1 blank (empty candidate) and 0 for
  // a2. p2 is summed per grade, 1 for grade 10 and 1 for grade 11. Fabio's ballot is not part of
  // these sums.
  const std::vector<PaperCount> count = {{"p1", "", "a1", 1},
                                         {"p1", "", "", 1},
                                         {"p1", "", "a2", 0},
                                         {"p2", "10", "g10", 1},
                                         {"p2", "11", "", 1}};
  EXPECT_TRUE(store().SavePaperCount(count, "juan").Is(ErrPaperWhileOpen));
  ASSERT_TRUE(store().SetOpen(false).ok());

  // Without the last entry, grade 11 of p2 adds up to 0 against Gina's one mark.
  Status short_one = store().SavePaperCount({count.begin(), count.end() - 1}, "juan");
  EXPECT_TRUE(short_one.Is(ErrPaperCountRefused));
  EXPECT_EQ(short_one.message(),
            "el conteo en papel de «Representante», grado 11, suma 0 votos, pero hay 1 votante "
            "en papel de ese grado");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM paper_counts"), 0);

  ASSERT_TRUE(store().SavePaperCount(count, "juan").ok());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM paper_counts"), 4);  // the 0 is not kept
  ASSERT_TRUE(store().SavePaperCount(count, "ana").ok());  // the same count again
  std::vector<PaperCount> recount = count;
  // Moving one vote from a1 to a2 keeps the p1 sum at 2, so the recount still adds up.
  recount[0].Count = 0;
  recount[2].Count = 1;
  ASSERT_TRUE(store().SavePaperCount(recount, "ana").ok());

  std::vector<VotingEvent> events = store().Opening().value().Events;
  // Saving the identical count as "ana" added no event, so the fourth one comes from the recount.
  ASSERT_EQ(events.size(), 4u);  // opening, closing, the count, its change
  EXPECT_EQ(events[2].Kind, "conteo en papel");
  EXPECT_EQ(events[2].User, "juan");
  EXPECT_EQ(events[2].Ballots, 2);
  EXPECT_EQ(events[3].Kind, "cambio del conteo en papel");
  EXPECT_EQ(events[3].User, "ana");
  EXPECT_TRUE(parseTime(events[3].At, true).has_value());

  const std::vector<PaperCount> kept = {
      {"p1", "", "", 1}, {"p1", "", "a2", 1}, {"p2", "10", "g10", 1}, {"p2", "11", "", 1}};
  // The recount replaces the earlier rows: a1 fell to 0 and is gone, a2 has appeared. Vector
  // equality also fixes the order of the entries.
  EXPECT_EQ(store().Get()->PaperCounts, kept);
  EXPECT_EQ(store().GetCounted()->Election.PaperCounts, kept);
  std::optional<PaperState> state = store().GetPaper();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->Voters, 2);
  using Grades = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(state->VotersByGrade, (Grades{{"10", 1}, {"11", 1}}));
  EXPECT_EQ(state->Counts, kept);
}

}  // namespace
}  // namespace pelmora::store::testing
