/*
 * Follows which election is active, a choice kept as text in the `meta` table under
 * `active_election_id`. Creating an election points that row at the new one, selecting moves it,
 * and the other store calls act on the election it names. Both moves are refused while voting is
 * open. Elections without a title exist and can be active, but the listing leaves them out, so
 * several tests count rows by SQL as well.
 */
#include <gtest/gtest.h>

#include "store/store.h"
#include "store_fixture.h"

namespace pelmora::store::testing {
namespace {

using ElectionsTest = StoreTest;

TEST_F(ElectionsTest, AFreshFileHasNoElectionToListOrSelect) {
  EXPECT_FALSE(store().ListElections().has_value());
  Status selected = store().SelectElection(1);
  EXPECT_TRUE(selected.Is(ErrNoElection));
  EXPECT_EQ(selected.message(), "no hay una elección creada");
  EXPECT_FALSE(store().Get().has_value());
  EXPECT_TRUE(store().SetOpen(true).Is(ErrNoElection));
}

TEST_F(ElectionsTest, NamedErrorsCarryTheirTextsAndCompareByIdentity) {
  EXPECT_STREQ(ErrConfigLocked.text,
               "la configuración está bloqueada: cierra la votación y elimínala o crea una nueva "
               "elección; ya tiene votos o está abierta");
  EXPECT_STREQ(ErrVotingClosed.text, "la votación está cerrada");
  EXPECT_STREQ(ErrNotOnRoll.text, "el estudiante no está en la lista");
  EXPECT_STREQ(ErrAlreadyVoted.text, "ese estudiante ya votó");
  // The text is identical, yet Is() says no: a named error is recognised by which error it is, so
  // rewording a message cannot break a caller's check.
  Status lookalike = Status::Error(ErrNoElection.text);
  EXPECT_FALSE(lookalike.Is(ErrNoElection));
}

TEST_F(ElectionsTest, CreatedElectionsStayUnlistedUntilTitled) {
  auto first = store().CreateElection();
  auto second = store().CreateElection();
  ASSERT_TRUE(first.ok() && second.ok());
  // Ids grow with each creation, and the newest election becomes the active one.
  EXPECT_GT(second.value(), first.value());
  EXPECT_FALSE(store().ListElections().has_value());
  EXPECT_EQ(Text("SELECT v FROM meta WHERE k='active_election_id'"),
            std::to_string(second.value()));

  // The title goes to the active election, the second. The first stays untitled, so the list has
  // one entry and not two.
  ASSERT_TRUE(store().SetBasics("Consejo", {}).ok());
  auto listed = store().ListElections();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].ID, second.value());
  EXPECT_EQ((*listed)[0].Title, "Consejo");
  EXPECT_TRUE((*listed)[0].Active);
  EXPECT_FALSE((*listed)[0].CreatedAt.empty());
}

TEST_F(ElectionsTest, AnElectionIsCreatedOnlyOnceVotingIsClosed) {
  SetUpElection(/*open=*/true);
  int64_t first = Int("SELECT v FROM meta WHERE k='active_election_id'");
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}}).ok());
  // Creation does not close the running election on its own: it fails, adds no row and leaves
  // voting open.
  EXPECT_TRUE(store().CreateElection().status().Is(ErrStillOpen));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM elections"), 1);
  EXPECT_EQ(Int("SELECT open FROM elections WHERE id=" + std::to_string(first)), 1);

  ASSERT_TRUE(store().SetOpen(false).ok());
  auto created = store().CreateElection();
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(Int("SELECT v FROM meta WHERE k='active_election_id'"), created.value());
  auto listed = store().ListElections();
  ASSERT_TRUE(listed.has_value());
  // The election just created has no title yet, so only the old one is listed, no longer active
  // but with its one vote and one voter intact.
  ASSERT_EQ(listed->size(), 1u);
  const Summary& old = (*listed)[0];
  EXPECT_EQ(old.ID, first);
  EXPECT_FALSE(old.Open);
  EXPECT_FALSE(old.Active);
  EXPECT_EQ(old.Votes, 1);
  EXPECT_EQ(old.Voters, 1);
}

TEST_F(ElectionsTest, AnotherElectionIsSelectedOnlyOnceVotingIsClosed) {
  SetUpElection(/*open=*/true);
  int64_t first = Int("SELECT v FROM meta WHERE k='active_election_id'");
  // Inserted by SQL because CreateElection would be refused while voting is open.
  Exec("INSERT INTO elections(title,created_at) VALUES('Otra','2026-01-01T00:00:00Z')");
  int64_t second = Int("SELECT MAX(id) FROM elections");

  Status refused = store().SelectElection(second);
  EXPECT_TRUE(refused.Is(ErrStillOpen));
  EXPECT_EQ(refused.message(), "Cierra la votación antes de cambiar de elección.");
  EXPECT_EQ(Int("SELECT v FROM meta WHERE k='active_election_id'"), first);
  EXPECT_EQ(Int("SELECT open FROM elections WHERE id=" + std::to_string(first)), 1);
  // Selecting the election that is already active moves nothing, so it is allowed even while open.
  EXPECT_TRUE(store().SelectElection(first).ok()) << "the open election itself";

  ASSERT_TRUE(store().SetOpen(false).ok());
  ASSERT_TRUE(store().SelectElection(second).ok());
  EXPECT_EQ(Int("SELECT v FROM meta WHERE k='active_election_id'"), second);
}

TEST_F(ElectionsTest, AnUntitledElectionCanBeSelectedByItsId) {
  auto untitled = store().CreateElection();
  ASSERT_TRUE(store().CreateElection().ok());
  // Selection goes by id alone, so an election missing from the listing can still be made active.
  ASSERT_TRUE(store().SelectElection(untitled.value()).ok());
  EXPECT_EQ(Int("SELECT v FROM meta WHERE k='active_election_id'"), untitled.value());
}

TEST_F(ElectionsTest, ADamagedOrDanglingActiveIdMeansNoActiveElection) {
  SetUpElection(/*open=*/true);
  // These cover an id with no row, text that is no number and a negative number. "1x" matters
  // because a parser that stopped at the first non-digit would read it as 1 and could find a real
  // election.
  for (const char* value : {"999", "abc", "", "1x", "-1"}) {
    SCOPED_TRACE(value);
    {
      // The inner block lets go of the connection before the store calls that follow.
      db::Conn conn = db_->Lock();
      db::Statement write = conn.Prepare("UPDATE meta SET v=? WHERE k='active_election_id'");
      ASSERT_TRUE(write.BindAll(value).Run().ok());
    }
    EXPECT_FALSE(store().Get().has_value());
    EXPECT_TRUE(store().SetOpen(true).Is(ErrNoElection));
    EXPECT_TRUE(store().MarkAndVote(Eva(), {}).Is(ErrNoElection));
    EXPECT_TRUE(store().Participation().ByCourse.empty());
    auto listed = store().ListElections();
    // The election itself is undamaged and still listed; it just no longer counts as active.
    ASSERT_TRUE(listed.has_value());
    EXPECT_FALSE((*listed)[0].Active);
  }
  // The next configuration write starts a new election rather than editing the old one.
  ASSERT_TRUE(store().SetCourses({{"10", "A"}}).ok());
  // The write found no active election and made its own, so the old one keeps its courses and
  // roll.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM elections"), 2);
  EXPECT_EQ(Marks(), 0);
}

TEST_F(ElectionsTest, TheActiveElectionSurvivesReopeningTheFile) {
  SetUpElection(/*open=*/true);
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a2"}}).ok());
  // From here on the state can come only from the file, including the mark that refuses a second
  // vote.
  Reopen();
  auto election = store().Get();
  ASSERT_TRUE(election.has_value());
  EXPECT_EQ(election->Title, "Personero");
  EXPECT_TRUE(election->Open);
  EXPECT_EQ(election->TotalVotes(), 1);
  EXPECT_EQ(election->Voters(), 1);
  EXPECT_TRUE(store().MarkAndVote(Eva(), {}).Is(ErrAlreadyVoted));
}

}  // namespace
}  // namespace pelmora::store::testing
