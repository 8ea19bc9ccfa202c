// Loading the active election, whole or in the parts that a reply needs.
// Every part is read by the same function whichever load asks for it, so a
// partial load gives byte for byte what the whole load gives for that part.
#include <map>
#include <unordered_map>

#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {
namespace {

using db::Statement;

// Reads the active election in differently sized parts, from a single student up to everything
// including the ballots. Public loads take the connection, find the election through activeID, and
// hand its id to shared part loaders, so all parts of one reply come from one hold of the
// connection. Most loads go through loadTitled and give nothing for an untitled election;
// GetRollAndCourses accepts one. Replies that carry config_generation_ call noticeOutsideWrites
// first, so that a write made through another connection has already moved the number they report.
struct Header {
  std::string title;
  bool open = false;
  bool check_in = false;
  election::Milestones milestones;
  RehearsalState rehearsal = RehearsalState::kNone;
};

// The election row; nothing when it cannot be read.
std::optional<Header> loadHeader(db::Conn& conn, int64_t election_id) {
  // The subquery gives NULL when the election has no rehearsal row, which keeps "never rehearsed"
  // apart from a stored 0, "rehearsed and ended". Both cases arrive in column 6.
  Statement row = conn.Prepare(
      "SELECT title,open,roll_imported_at,opened_at,closed_at,check_in,"
      "(SELECT running FROM rehearsals r WHERE r.election_id=elections.id) "
      "FROM elections WHERE id=?");
  row.BindAll(election_id);
  // A missing row and a failed read end alike here, so callers cannot tell the two apart.
  if (row.Next() != Statement::Step::kRow) return std::nullopt;
  Header header;
  header.title = row.Text(0);
  header.open = row.Int(1) != 0;
  // A NULL time still reads as some text, so the second argument tells parseTime whether the
  // column held a value at all.
  header.milestones.RollImportedAt = parseTime(row.Text(2), !row.IsNull(2));
  header.milestones.OpenedAt = parseTime(row.Text(3), !row.IsNull(3));
  header.milestones.ClosedAt = parseTime(row.Text(4), !row.IsNull(4));
  header.check_in = row.Int(5) != 0;
  // NULL leaves the default kNone; 1 becomes kRunning and 0 becomes kEnded.
  if (!row.IsNull(6)) {
    header.rehearsal = row.Int(6) != 0 ? RehearsalState::kRunning : RehearsalState::kEnded;
  }
  return header;
}

// The active election's id and row when it has a title.
std::optional<std::pair<int64_t, Header>> loadTitled(db::Conn& conn) {
  int64_t election_id = activeID(conn);
  if (election_id == 0) return std::nullopt;
  std::optional<Header> header = loadHeader(conn, election_id);
  // An untitled election, such as ensureActive creates, counts as no election for the callers of
  // this function.
  if (!header || header->title.empty()) return std::nullopt;
  return std::make_pair(election_id, std::move(*header));
}

std::vector<election::Course> loadCourses(db::Conn& conn, int64_t election_id) {
  std::vector<election::Course> courses;
  Statement rows = conn.Prepare("SELECT grade,name FROM courses WHERE election_id=? ORDER BY ord");
  rows.BindAll(election_id);
  while (rows.Next() == Statement::Step::kRow) courses.push_back({rows.Text(0), rows.Text(1)});
  return courses;
}

// Works in two passes: the first makes one empty Vote per ballot row, the second fills in the
// choices. A ballot without choices thus keeps its empty entry instead of vanishing from the
// total.
std::vector<election::Vote> loadBallots(db::Conn& conn, int64_t election_id) {
  std::vector<election::Vote> ballots;
  // Ballot id to index in `ballots`. With ids 4, 9 and 12, a choice row of ballot 9 lands in
  // ballots[1]. Indexes stay valid while the vector grows; pointers would not.
  std::unordered_map<int64_t, size_t> place;
  {
    Statement rows = conn.Prepare("SELECT id FROM votes WHERE election_id=? ORDER BY id");
    rows.BindAll(election_id);
    while (rows.Next() == Statement::Step::kRow) {
      place.emplace(rows.Int(0), ballots.size());
      ballots.emplace_back();
    }
  }
  Statement rows = conn.Prepare(
      "SELECT vote_id,position_id,candidate_id FROM vote_choices WHERE vote_id IN "
      "(SELECT id FROM votes WHERE election_id=?)");
  rows.BindAll(election_id);
  while (rows.Next() == Statement::Step::kRow) {
    auto owner = place.find(rows.Int(0));
    // A choice whose ballot the first pass did not list has nowhere to go and is skipped.
    if (owner == place.end()) continue;
    ballots[owner->second].Choices[rows.Text(1)] = rows.Text(2);
  }
  return ballots;
}

// The ballots counted row by row: the choices come grouped by ballot, so
// only one ballot's choices are held at a time. Ballots without choices have
// no rows and are counted from the ballot rows.
election::BallotBox countBallotBox(db::Conn& conn, int64_t election_id) {
  election::BallotBox box;
  const int64_t ballots = countBallots(conn, election_id);
  // ORDER BY vote_id is what makes the counting right: a ballot ends when the id changes, so
  // scattered rows would be added as several ballots.
  Statement rows = conn.Prepare(
      "SELECT vote_id,position_id,candidate_id FROM vote_choices WHERE vote_id IN "
      "(SELECT id FROM votes WHERE election_id=?) ORDER BY vote_id");
  rows.BindAll(election_id);
  std::map<std::string, std::string> choices;
  std::optional<int64_t> current;
  while (rows.Next() == Statement::Step::kRow) {
    int64_t vote_id = rows.Int(0);
    // The id changed, so the previous ballot is complete. On the first row `current` is empty and
    // there is nothing to add yet.
    if (current && *current != vote_id) {
      box.Add(choices);
      choices.clear();
    }
    current = vote_id;
    choices[rows.Text(1)] = rows.Text(2);
  }
  // The loop adds a ballot only on meeting the next one, so the last is still pending here.
  // Without any rows there is none.
  if (current) box.Add(choices);
  // Emptied so that the additions below are blank ballots. With 5 ballot rows and choice rows for
  // ids 3, 3 and 8, two ballots were added above and three blank ones follow.
  choices.clear();
  while (box.Ballots() < ballots) box.Add(choices);
  return box;
}

enum class Ballots { kWith, kWithout };

// The active election with a title and its id; its ballots only when asked for.
std::optional<std::pair<int64_t, election::Election>> loadElection(db::Conn& conn, Ballots ballots,
                                                                   Photos photos) {
  auto titled = loadTitled(conn);
  if (!titled) return std::nullopt;
  // These names refer into `titled`, so the moves below empty its header, while election_id stays
  // usable for the part loaders. The rehearsal state is not carried over into the Election;
  // GetCounted asks for it separately.
  auto& [election_id, header] = *titled;
  election::Election election;
  election.Title = std::move(header.title);
  election.Open = header.open;
  election.CheckIn = header.check_in;
  election.Milestones = std::move(header.milestones);
  election.Positions = loadPositions(conn, election_id, photos);
  election.Courses = loadCourses(conn, election_id);
  election.Roll = loadRoll(conn, election_id);
  election.PaperCounts = loadPaperCounts(conn, election_id);
  if (ballots == Ballots::kWith) election.Votes = loadBallots(conn, election_id);
  return std::make_pair(election_id, std::move(election));
}

}  // namespace

// Positions come first and candidates are then dealt out to them by position id. The candidate
// query sorts by `ord` across the whole election, which keeps the order within each position too:
// rows A1, B1, A2 give A the list 1, 2.
std::vector<election::Position> loadPositions(db::Conn& conn, int64_t election_id, Photos photos) {
  std::vector<election::Position> positions;
  std::unordered_map<std::string, size_t> place;
  {
    Statement rows =
        conn.Prepare("SELECT id,name,scope FROM positions WHERE election_id=? ORDER BY ord");
    rows.BindAll(election_id);
    while (rows.Next() == Statement::Step::kRow) {
      place.emplace(rows.Text(0), positions.size());
      positions.push_back({rows.Text(0), rows.Text(1), rows.Text(2), {}});
    }
  }
  // Without photos the query selects '' in the photo's place, so both forms have six columns and
  // the same reading code serves them, while no photo is fetched.
  Statement rows = conn.Prepare(
      photos == Photos::kWith
          ? "SELECT id,position_id,name,grade,course,photo FROM candidates WHERE position_id IN "
            "(SELECT id FROM positions WHERE election_id=?) ORDER BY ord"
          : "SELECT id,position_id,name,grade,course,'' FROM candidates WHERE position_id IN "
            "(SELECT id FROM positions WHERE election_id=?) ORDER BY ord");
  rows.BindAll(election_id);
  while (rows.Next() == Statement::Step::kRow) {
    auto owner = place.find(rows.Text(1));
    if (owner == place.end()) continue;  // its position was not loaded
    positions[owner->second].Candidates.push_back(
        {rows.Text(0), rows.Text(2), rows.Text(3), rows.Text(4), rows.Text(5)});
  }
  return positions;
}

namespace {

// The columns that studentAt reads, in its order.
constexpr const char* kStudentColumns =
    "SELECT id,grade,course,name,has_voted,on_paper FROM students ";

// Depends on the column order of kStudentColumns: a column added or moved there must be changed
// here as well.
election::Student studentAt(const Statement& row) {
  return {row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4) != 0, row.Int(5) != 0};
}

}  // namespace

// Sorted by `ord`, the same order that GetRollMarks uses for its flags.
std::vector<election::Student> loadRoll(db::Conn& conn, int64_t election_id) {
  std::vector<election::Student> roll;
  Statement rows = conn.Prepare(std::string(kStudentColumns) + "WHERE election_id=? ORDER BY ord");
  rows.BindAll(election_id);
  while (rows.Next() == Statement::Step::kRow) roll.push_back(studentAt(rows));
  return roll;
}

// The query sets no order, so the rows may come in any; a caller that compares or shows them sorts
// them first.
std::vector<election::PaperCount> loadPaperCounts(db::Conn& conn, int64_t election_id) {
  std::vector<election::PaperCount> counts;
  Statement rows = conn.Prepare(
      "SELECT position_id,grade,candidate_id,count FROM paper_counts WHERE election_id=?");
  rows.BindAll(election_id);
  while (rows.Next() == Statement::Step::kRow) {
    counts.push_back({rows.Text(0), rows.Text(1), rows.Text(2), rows.Int(3)});
  }
  return counts;
}

void Store::noticeOutsideWrites(db::Conn& conn) {
  Statement read = conn.Prepare("PRAGMA data_version");
  // Unreadable, it counts as a change: a reply made again costs less than
  // one that stays stale.
  int64_t version = firstInt(read, -1);
  // A failed read never matches, even after another failed one. Reading 7, then failing, then 7
  // again moves the generations twice: once for the failure and once because 7 differs from the
  // remembered -1.
  if (version != -1 && version == data_version_) return;
  data_version_ = version;
  ++config_generation_;
  ++data_generation_;
}

// Takes the connection but not mu_, so asking for the number does not wait for an operation that
// holds only the mutex.
uint64_t Store::DataGeneration() {
  db::Conn conn = db_->Lock();
  noticeOutsideWrites(conn);
  return data_generation_.load();
}

std::optional<election::Election> Store::Get() {
  // The mutex is taken before the connection, here and in the other operations that hold both.
  // Taking them the other way round in one place could deadlock.
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  auto loaded = loadElection(conn, Ballots::kWith, Photos::kWith);
  if (!loaded) return std::nullopt;
  return std::move(loaded->second);
}

// Votes stays empty in the result, which looks the same as an election without ballots; use it
// only where the ballots do not matter.
std::optional<election::Election> Store::GetWithoutBallots() {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  auto loaded = loadElection(conn, Ballots::kWithout, Photos::kWith);
  if (!loaded) return std::nullopt;
  return std::move(loaded->second);
}

std::optional<Store::BallotView> Store::GetBallot() {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  // Must come before config_generation_ is read below, or the view could pair new content with an
  // old number.
  noticeOutsideWrites(conn);
  auto titled = loadTitled(conn);
  if (!titled) return std::nullopt;
  auto& [election_id, header] = *titled;
  return BallotView{
      std::move(header.title), header.open,     loadPositions(conn, election_id),
      config_generation_,      header.check_in, header.rehearsal == RehearsalState::kRunning};
}

// The same view as GetBallot with the positions left empty, which spares reading the candidates
// and their photos.
std::optional<Store::BallotView> Store::GetBallotHeader() {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  noticeOutsideWrites(conn);
  auto titled = loadTitled(conn);
  if (!titled) return std::nullopt;
  return BallotView{std::move(titled->second.title),
                    titled->second.open,
                    {},
                    config_generation_,
                    titled->second.check_in,
                    titled->second.rehearsal == RehearsalState::kRunning};
}

std::optional<std::vector<election::Student>> Store::GetRoll(uint64_t* generation) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  noticeOutsideWrites(conn);
  auto titled = loadTitled(conn);
  if (!titled) return std::nullopt;
  // Written only when there is a titled election; on nullopt the caller's variable keeps its old
  // value.
  if (generation != nullptr) *generation = config_generation_;
  return loadRoll(conn, titled->first);
}

// Gives nothing both when no titled election is active and when the id is not on its roll.
std::optional<election::Student> Store::GetStudent(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  noticeOutsideWrites(conn);
  auto titled = loadTitled(conn);
  if (!titled) return std::nullopt;
  Statement row = conn.Prepare(std::string(kStudentColumns) + "WHERE election_id=? AND id=?");
  row.BindAll(titled->first, id);
  if (row.Next() != Statement::Step::kRow) return std::nullopt;
  return studentAt(row);
}

std::optional<Store::RollMarks> Store::GetRollMarks() {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  noticeOutsideWrites(conn);
  auto titled = loadTitled(conn);
  if (!titled) return std::nullopt;
  // The flags carry no ids: the n-th belongs to the n-th student in `ord` order, so they only make
  // sense beside a roll of the same Generation.
  RollMarks marks;
  marks.Generation = config_generation_;
  Statement rows = conn.Prepare("SELECT has_voted FROM students WHERE election_id=? ORDER BY ord");
  rows.BindAll(titled->first);
  while (rows.Next() == Statement::Step::kRow) marks.HasVoted.push_back(rows.Int(0) != 0);
  return marks;
}

std::optional<Store::Counted> Store::GetCounted() {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  auto loaded = loadElection(conn, Ballots::kWithout, Photos::kWithout);
  if (!loaded) return std::nullopt;
  Result<RehearsalState> rehearsal = rehearsalState(conn, loaded->first);
  // Unknown, the ballots might be a rehearsal's: they are not shown as real.
  if (!rehearsal.ok()) return std::nullopt;
  // Braces evaluate from left to right, so the election is moved out first; the id in
  // loaded->first is untouched by that and still serves the count.
  return Counted{std::move(loaded->second), countBallotBox(conn, loaded->first), rehearsal.value()};
}

// Unlike the other loads it accepts an untitled election, so the title may be empty. Positions,
// paper counts and votes are left unfilled.
std::optional<election::Election> Store::GetRollAndCourses() {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  int64_t election_id = activeID(conn);
  if (election_id == 0) return std::nullopt;
  std::optional<Header> header = loadHeader(conn, election_id);
  if (!header) return std::nullopt;
  election::Election election;
  election.Title = std::move(header->title);
  election.Open = header->open;
  election.CheckIn = header->check_in;
  election.Milestones = std::move(header->milestones);
  election.Courses = loadCourses(conn, election_id);
  election.Roll = loadRoll(conn, election_id);
  return election;
}

}  // namespace pelmora::store
