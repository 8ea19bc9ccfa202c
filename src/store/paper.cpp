// Paper votes: students marked at the jury's table as voting on paper, and
// the paper count that the jury types once voting is closed.
#include <algorithm>
#include <tuple>

#include "election/election.h"
#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {

using db::Statement;

const ErrorKind ErrPaperWhileOpen{"cierra la votación antes de guardar el conteo en papel"};
const ErrorKind ErrPaperCountRefused{"el conteo en papel no se puede guardar"};

namespace {

// The rows that are kept: counts above 0, in key order.
std::vector<election::PaperCount> kept(std::vector<election::PaperCount> counts) {
  std::erase_if(counts, [](const election::PaperCount& count) { return count.Count == 0; });
  std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
    return std::tie(a.PositionID, a.Grade, a.CandidateID) <
           std::tie(b.PositionID, b.Grade, b.CandidateID);
  });
  return counts;
}

Status replaceCounts(db::Conn& conn, int64_t election_id,
                     const std::vector<election::PaperCount>& counts) {
  {
    Statement remove = conn.Prepare("DELETE FROM paper_counts WHERE election_id=?");
    if (Status status = remove.BindAll(election_id).Run(); !status.ok()) return status;
  }
  for (const election::PaperCount& count : counts) {
    Statement insert = conn.Prepare(
        "INSERT INTO paper_counts(election_id,position_id,grade,candidate_id,count) "
        "VALUES(?,?,?,?,?)");
    Status status =
        insert.BindAll(election_id, count.PositionID, count.Grade, count.CandidateID, count.Count)
            .Run();
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace

Status Store::MarkOnPaper(const std::string& student_id) {
  // Held from the open check to the mark, as for a booth's ballot, so that
  // no close slips between.
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  db::Conn conn = db_->Lock();
  int64_t election_id = activeID(conn);
  if (election_id == 0) return Status::Named(ErrNoElection);
  if (!votingOpen(conn, election_id)) return Status::Named(ErrVotingClosed);
  // One statement, so one commit: has_voted=0 decides, as for a ballot.
  Statement mark = conn.Prepare(
      "UPDATE students SET has_voted=1, on_paper=1 WHERE election_id=? AND id=? AND has_voted=0");
  if (Status status = mark.BindAll(election_id, student_id).Run(); !status.ok()) return status;
  if (conn.Changes() > 0) return Status::Ok();
  Result<RollEntry> student = lookUpStudent(conn, election_id, student_id);
  if (!student.ok()) return student.status();
  return Status::Named(student.value().found ? ErrAlreadyVoted : ErrNotOnRoll);
}

// Reads without the store's mutex, as Participation does: the jury's tables
// ask every few seconds, and a vote need not wait for them.
std::optional<std::vector<std::string>> Store::PaperVoterIDs() {
  db::Conn conn = db_->Lock();
  Result<int64_t> election_id = titledActive(conn);
  if (!election_id.ok()) return std::nullopt;
  Statement rows =
      conn.Prepare("SELECT id FROM students WHERE election_id=? AND on_paper=1 ORDER BY ord");
  rows.BindAll(election_id.value());
  std::vector<std::string> ids;
  while (rows.Next() == Statement::Step::kRow) ids.push_back(rows.Text(0));
  return ids;
}

std::optional<PaperState> Store::GetPaper() {
  db::Conn conn = db_->Lock();
  Result<int64_t> election_id = titledActive(conn);
  if (!election_id.ok()) return std::nullopt;
  PaperState state;
  {
    Statement rows = conn.Prepare(
        "SELECT grade,COUNT(*) FROM students WHERE election_id=? AND on_paper=1 "
        "GROUP BY grade ORDER BY MIN(ord)");
    rows.BindAll(election_id.value());
    while (rows.Next() == Statement::Step::kRow) {
      state.VotersByGrade.emplace_back(rows.Text(0), rows.Int(1));
      state.Voters += rows.Int(1);
    }
  }
  state.Counts = kept(loadPaperCounts(conn, election_id.value()));
  return state;
}

Status Store::SavePaperCount(const std::vector<election::PaperCount>& counts,
                             const std::string& by) {
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  db::Conn conn = db_->Lock();
  Result<int64_t> election_id = titledActive(conn);
  if (!election_id.ok()) return election_id.status();
  const int64_t id = election_id.value();
  if (votingOpen(conn, id)) return Status::Named(ErrPaperWhileOpen);
  // Checked against the positions and marks of this very moment: the lock
  // keeps them until the count is written.
  election::Election election;
  election.Positions = loadPositions(conn, id, Photos::kWithout);
  election.Roll = loadRoll(conn, id);
  if (std::optional<std::string> problem = election::PaperCountProblem(election, counts)) {
    return Status::Named(ErrPaperCountRefused, *problem);
  }
  std::vector<election::PaperCount> saved = kept(loadPaperCounts(conn, id));
  std::vector<election::PaperCount> wanted = kept(counts);
  if (wanted == saved) return Status::Ok();
  db::Transaction transaction(conn);
  if (!transaction.status().ok()) return transaction.status();
  if (Status status = replaceCounts(conn, id, wanted); !status.ok()) return status;
  // A rehearsal's count leaves nothing in the history: its erasure takes
  // the count and the marks, and the history keeps only that it happened.
  Result<RehearsalState> rehearsal = rehearsalState(conn, id);
  if (!rehearsal.ok()) return rehearsal.status();
  if (rehearsal.value() == RehearsalState::kNone) {
    const char* kind = saved.empty() ? kEventPaperCount : kEventPaperCountChanged;
    if (Status status = recordVotingEvent(conn, id, now(), kind, by, election.PaperVoters());
        !status.ok()) {
      return status;
    }
  }
  return transaction.Commit();
}

}  // namespace pelmora::store
