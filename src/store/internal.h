// Internal to store: the helpers that every operation shares. Each takes the
// Conn of the operation that calls it, so that one operation holds the
// connection once, from its first statement to its last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "db/db.h"
#include "election/model.h"
#include "store/store.h"

namespace pelmora::store {

// The active election's id, or 0 when none is recorded or the recorded one
// no longer exists. Read failures count as "none".
int64_t activeID(db::Conn& conn);

// The election's positions with their candidates in ballot order, their
// photos left empty when asked; its roll in roll order; its saved paper
// count. As Get reads them.
enum class Photos { kWith, kWithout };
std::vector<election::Position> loadPositions(db::Conn& conn, int64_t election_id,
                                              Photos photos = Photos::kWith);
std::vector<election::Student> loadRoll(db::Conn& conn, int64_t election_id);
std::vector<election::PaperCount> loadPaperCounts(db::Conn& conn, int64_t election_id);
// The active election's id when it has a title; ErrNoElection otherwise.
Result<int64_t> titledActive(db::Conn& conn);

// Records `id` as the active election. A failure is ignored: the next read
// simply finds the previous value.
void setActive(db::Conn& conn, int64_t id);

// The active election's id, creating an untitled election first when none
// is active.
Result<int64_t> ensureActive(db::Conn& conn);

// ErrRehearsalLocked while it has a rehearsal; ErrConfigLocked when it is
// open or holds a vote (a ballot, or a student marked as voting on paper).
// Read failures count as none of these.
Status configLocked(db::Conn& conn, int64_t election_id);

// Whether voting is open in the election (false for no such election).
bool votingOpen(db::Conn& conn, int64_t election_id);

// Runs fixed SQL bound to `args`, returning the engine's error if any.
template <typename... Args>
Status run(db::Conn& conn, const char* sql, const Args&... args) {
  db::Statement statement = conn.Prepare(sql);
  return statement.BindAll(args...).Run();
}

// Whether the student is on the election's roll, and with which grade.
struct RollEntry {
  bool found = false;
  std::string grade;
};
Result<RollEntry> lookUpStudent(db::Conn& conn, int64_t election_id, const std::string& student_id);

// Whether the election has a rehearsal, and whether it runs.
Result<RehearsalState> rehearsalState(db::Conn& conn, int64_t election_id);

// The first integer column of the first row of `statement`, or `fallback`
// when there is no row or it cannot be read.
int64_t firstInt(db::Statement& statement, int64_t fallback);

// The number of ballots stored for the election; 0 when it cannot be read.
int64_t countBallots(db::Conn& conn, int64_t election_id);

// The canonical text of the election's configuration (kConfigurationQuery).
Result<std::string> configurationText(db::Conn& conn, int64_t election_id);

// Records one opening or closing; runs inside the transaction of the change.
Status recordVotingEvent(db::Conn& conn, int64_t election_id, const std::string& at,
                         const char* kind, const std::string& by, int64_t ballots);

// Whether the election has its opening record.
Result<bool> hasOpeningRecord(db::Conn& conn, int64_t election_id);

// Writes the election's opening record unless it has one or holds ballots;
// runs inside the transaction of the opening.
Status recordFirstOpening(db::Conn& conn, int64_t election_id, const std::string& at,
                          int64_t ballots);

// Drops the election's opening record: a configuration written after an
// opening, which is only possible while no ballot exists, is recorded afresh
// at the next opening.
Status forgetOpeningRecord(db::Conn& conn, int64_t election_id);
// Moves every page of the write-ahead log into the file and cuts the log to
// nothing: the log keeps each commit whole, and so pairs a student's mark
// with the ballot stored beside it. REQUIRES: no statement of `conn` is
// running and no transaction is open.
Status checkpointLog(db::Conn& conn);

// Rebuilds the file in key order, then empties the log: where a ballot's
// rows lie in the file then follows its random id alone, not the moment it
// was cast, and no freed page keeps an older copy. Costs a pass over the
// whole file. REQUIRES: as checkpointLog.
Status forgetCastingOrder(db::Conn& conn);

}  // namespace pelmora::store
