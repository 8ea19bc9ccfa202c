// The opening record, its configuration seal, and the history of every
// opening and closing.
#include "platform/platform.h"
#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {

using db::Statement;

// Fixes what an election looked like when it first opened and lets that be compared with the
// present. The configuration is written out as one canonical text and hashed into a seal;
// recordFirstOpening stores the seal, and Store::Opening returns it next to one computed anew,
// together with the history of voting events. Until forgetOpeningRecord removes it, the first
// record stands through later reopenings.
const ErrorKind ErrNotOpenedYet{"la votación aún no se ha abierto"};

// Expects a table `e` holding the election's id, which the caller puts in front. hex() keeps ':'
// and line breaks out of the values, so two configurations cannot run together into one text: id
// p1, name Ana and an empty scope give cargo:7031:416E61: as the line. Each position precedes its
// candidates, then come the students, then the check-in line, present only when check_in is 1. Ids
// break ties in `ord`. A change to this text changes the seal of unchanged configurations, so
// stored seals would no longer match.
const char* const kConfigurationQuery =
    "SELECT line FROM ("
    "SELECT 1 AS part, p.ord AS o1, p.id AS k1, 0 AS sub, 0 AS o2, '' AS k2, "
    "'cargo:' || hex(p.id) || ':' || hex(p.name) || ':' || hex(p.scope) AS line "
    "FROM positions p, e WHERE p.election_id = e.id "
    "UNION ALL "
    "SELECT 1, p.ord, p.id, 1, c.ord, c.id, "
    "'candidato:' || hex(c.id) || ':' || hex(c.name) || ':' || hex(c.grade) || ':' || "
    "hex(c.course) || ':' || hex(c.photo) "
    "FROM positions p JOIN candidates c ON c.position_id = p.id, e WHERE p.election_id = e.id "
    "UNION ALL "
    "SELECT 2, s.ord, s.id, 0, 0, '', "
    "'estudiante:' || hex(s.id) || ':' || hex(s.grade) || ':' || hex(s.course) || ':' || "
    "hex(s.name) "
    "FROM students s, e WHERE s.election_id = e.id "
    "UNION ALL "
    "SELECT 3, 0, '', 0, 0, '', 'identificacion:1' "
    "FROM elections x, e WHERE x.id = e.id AND x.check_in = 1"
    ") ORDER BY part, o1, k1, sub, o2, k2;";

std::string ConfigurationSeal(std::string_view canonical_text) {
  return platform::Hex(platform::Sha256(canonical_text));
}

Result<std::string> configurationText(db::Conn& conn, int64_t election_id) {
  Statement lines = conn.Prepare(std::string("WITH e(id) AS (SELECT ?) ") + kConfigurationQuery);
  lines.BindAll(election_id);
  std::string text;
  Statement::Step step;
  // The last step is kept because the loop ends on failure as well as at the end of the rows; a
  // text cut short would yield a valid-looking but different seal.
  while ((step = lines.Next()) == Statement::Step::kRow) {
    text += lines.TextView(0);
    text += '\n';
  }
  if (step == Statement::Step::kError) return lines.status();
  return text;
}

// `ballots` is stored as given and its meaning follows the kind: for a paper count, SavePaperCount
// passes the number of paper voters.
Status recordVotingEvent(db::Conn& conn, int64_t election_id, const std::string& at,
                         const char* kind, const std::string& by, int64_t ballots) {
  Statement insert =
      conn.Prepare("INSERT INTO voting_events(election_id,at,kind,user,ballots) VALUES(?,?,?,?,?)");
  return insert.BindAll(election_id, at, kind, by, ballots).Run();
}

Result<bool> hasOpeningRecord(db::Conn& conn, int64_t election_id) {
  Statement existing = conn.Prepare("SELECT COUNT(*) FROM opening_records WHERE election_id=?");
  existing.BindAll(election_id);
  // COUNT(*) gives a row even when nothing matches, so having no row means that the read failed.
  if (existing.Next() != Statement::Step::kRow) return existing.status();
  return existing.Int(0) > 0;
}

Status recordFirstOpening(db::Conn& conn, int64_t election_id, const std::string& at,
                          int64_t ballots) {
  // With ballots already stored, the present configuration is not recorded as the one voting began
  // with.
  if (ballots > 0) return Status::Ok();
  Result<bool> recorded = hasOpeningRecord(conn, election_id);
  if (!recorded.ok()) return recorded.status();
  if (recorded.value()) return Status::Ok();  // a reopening keeps the first record
  Result<std::string> text = configurationText(conn, election_id);
  if (!text.ok()) return text.status();
  Statement students = conn.Prepare("SELECT COUNT(*) FROM students WHERE election_id=?");
  students.BindAll(election_id);
  if (students.Next() != Statement::Step::kRow) return students.status();
  int64_t roll = students.Int(0);
  Statement insert = conn.Prepare(
      "INSERT INTO opening_records(election_id,opened_at,students,ballots,seal) "
      "VALUES(?,?,?,?,?)");
  return insert.BindAll(election_id, at, roll, ballots, ConfigurationSeal(text.value())).Run();
}

// Succeeds as well when there is no record to delete.
Status forgetOpeningRecord(db::Conn& conn, int64_t election_id) {
  Statement remove = conn.Prepare("DELETE FROM opening_records WHERE election_id=?");
  return remove.BindAll(election_id).Run();
}

int64_t countBallots(db::Conn& conn, int64_t election_id) {
  Statement count = conn.Prepare("SELECT COUNT(*) FROM votes WHERE election_id=?");
  count.BindAll(election_id);
  return firstInt(count, 0);
}

namespace {

// Sorted by row id and not by `at`, so events with the same time still have a fixed order.
Result<std::vector<VotingEvent>> votingEvents(db::Conn& conn, int64_t election_id) {
  Statement rows = conn.Prepare(
      "SELECT at,kind,user,ballots FROM voting_events WHERE election_id=? ORDER BY id");
  rows.BindAll(election_id);
  std::vector<VotingEvent> events;
  Statement::Step step;
  while ((step = rows.Next()) == Statement::Step::kRow) {
    events.push_back({rows.Text(0), rows.Text(1), rows.Text(2), rows.Int(3)});
  }
  if (step == Statement::Step::kError) return rows.status();
  return events;
}

}  // namespace

Result<OpeningRecord> Store::Opening() {
  OpeningRecord record;
  std::string text_now;
  {
    db::Conn conn = db_->Lock();
    int64_t election_id = activeID(conn);
    if (election_id == 0) return Status::Named(ErrNoElection);
    {
      // The inner block ends this statement before the next queries run on the connection.
      Statement row = conn.Prepare(
          "SELECT opened_at,students,ballots,seal FROM opening_records WHERE election_id=?");
      row.BindAll(election_id);
      switch (row.Next()) {
        case Statement::Step::kDone:
          return Status::Named(ErrNotOpenedYet);
        case Statement::Step::kError:
          return row.status();
        case Statement::Step::kRow:
          record.OpenedAt = row.Text(0);
          record.Students = row.Int(1);
          record.Ballots = row.Int(2);
          record.Seal = row.Text(3);
      }
    }
    // Read under the same hold of the connection as the stored seal. If nothing in the
    // configuration has changed since the recorded opening, Seal and SealNow come out equal.
    Result<std::string> text = configurationText(conn, election_id);
    if (!text.ok()) return text.status();
    text_now = std::move(text.value());
    Result<std::vector<VotingEvent>> events = votingEvents(conn, election_id);
    if (!events.ok()) return events.status();
    record.Events = std::move(events.value());
  }
  // Hashed after the connection is released: photos make the text large.
  record.SealNow = ConfigurationSeal(text_now);
  return record;
}

}  // namespace pelmora::store
