// The store at school size: 5,000 students, 5,000 ballots, 12 positions with
// 60 candidates carrying 50 KB photos, on a real file with durable commits.
// BM_BareCommit is the yardstick: the same ballot written by bare SQLite on
// the same disk, so that the cost of casting can be read against the disk's
// own commit rate.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "election/election.h"
#include "store/store.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using Choices = std::map<std::string, std::string>;

constexpr int kStudents = 5000;
constexpr int kBallots = 5000;
constexpr int kPositions = 12;
constexpr int kCandidatesPerPosition = 5;
constexpr size_t kPhotoBytes = 50 * 1024;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelmora-store-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string Grade(int student) { return std::to_string(6 + student % 6); }

std::vector<election::Position> Positions() {
  std::vector<election::Position> positions;
  for (int p = 0; p < kPositions; ++p) {
    election::Position position{
        "pos" + std::to_string(p), "Cargo " + std::to_string(p), p % 3 == 0 ? "grade" : "all", {}};
    for (int c = 0; c < kCandidatesPerPosition; ++c) {
      position.Candidates.push_back({"c" + std::to_string(p) + "x" + std::to_string(c),
                                     "Candidata " + std::to_string(c), std::to_string(6 + c), "A",
                                     "data:image/jpeg;base64," + std::string(kPhotoBytes, 'Q')});
    }
    positions.push_back(std::move(position));
  }
  return positions;
}

// A full ballot that fits the student: grade positions take the candidate of
// the student's grade, or a blank where that grade has none.
Choices BallotFor(int student) {
  Choices choices;
  int grade_index = student % 6;
  for (int p = 0; p < kPositions; ++p) {
    std::string position = "pos" + std::to_string(p);
    if (p % 3 != 0) {
      choices[position] = "c" + std::to_string(p) + "x" + std::to_string(student % 5);
    } else {
      choices[position] = grade_index < kCandidatesPerPosition
                              ? "c" + std::to_string(p) + "x" + std::to_string(grade_index)
                              : "";
    }
  }
  return choices;
}

void Require(const Status& status) {
  if (status.ok()) return;
  std::fprintf(stderr, "seeding failed: %s\n", status.message().c_str());
  std::abort();
}

// A store over a seeded file: the election configured and open, the roll
// loaded, and `kBallots` ballots stored (with the roll marked when
// `mark_roll`, as after a whole day of voting).
struct SeededStore {
  TempFolder folder;
  std::shared_ptr<db::Database> database;
  std::unique_ptr<store::Store> store;
  std::vector<std::string> student_ids;

  explicit SeededStore(bool mark_roll) {
    database = db::Open(folder.File("pelmora.db")).value();
    store = std::make_unique<store::Store>(database);
    std::vector<election::Student> rows;
    for (int i = 0; i < kStudents; ++i) {
      rows.push_back(
          {"", Grade(i), std::string(1, 'A' + i % 4), "Estudiante " + std::to_string(i)});
    }
    Require(store->SetBasics("Consejo estudiantil", Positions()));
    Require(store->ImportRoll(rows));
    Require(store->SetOpen(true));
    std::vector<election::Student> roll = store->GetRoll().value();
    for (const auto& student : roll) student_ids.push_back(student.ID);
    SeedBallots(mark_roll);
  }

  // Written in one transaction: seeding through MarkAndVote would take a
  // durable commit per ballot.
  void SeedBallots(bool mark_roll) {
    db::Conn conn = database->Lock();
    db::Transaction transaction(conn);
    int64_t election_id = 1;
    for (int b = 0; b < kBallots; ++b) {
      int64_t ballot_id = 1'000'003LL * (b + 1);
      conn.Prepare("INSERT INTO votes(id,election_id) VALUES(?,?)")
          .BindAll(ballot_id, election_id)
          .Run();
      for (const auto& [position, candidate] : BallotFor(b)) {
        conn.Prepare("INSERT INTO vote_choices(vote_id,position_id,candidate_id) VALUES(?,?,?)")
            .BindAll(ballot_id, position, candidate)
            .Run();
      }
    }
    if (mark_roll) conn.Exec("UPDATE students SET has_voted=1");
    transaction.Commit();
  }
};

void CastBallots(benchmark::State& state, const char* synchronous, bool full_ballot) {
  SeededStore seeded(/*mark_roll=*/false);
  seeded.database->Lock().Exec(synchronous);
  size_t next = 0;
  for (auto _ : state) {
    if (next == seeded.student_ids.size()) {
      state.SkipWithError("the roll ran out of students");
      break;
    }
    int student = static_cast<int>(next);
    Choices choices = full_ballot ? BallotFor(student) : Choices{};
    Status status = seeded.store->MarkAndVote(seeded.student_ids[next++], choices);
    if (!status.ok()) state.SkipWithError(status.message().c_str());
  }
}

// One ballot of 12 choices per iteration, durable at every commit.
void BM_MarkAndVote(benchmark::State& state) {
  CastBallots(state, "PRAGMA synchronous=FULL", true);
}
BENCHMARK(BM_MarkAndVote)->Iterations(400)->Unit(benchmark::kMillisecond);

// The same without waiting for the disk: the store's own work per ballot,
// checks of the ballot included.
void BM_MarkAndVoteNoSync(benchmark::State& state) {
  CastBallots(state, "PRAGMA synchronous=OFF", true);
}
BENCHMARK(BM_MarkAndVoteNoSync)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// An empty ballot without waiting for the disk: the cost of casting minus
// the choices and their checks.
void BM_MarkAndVoteNoSyncEmptyBallot(benchmark::State& state) {
  CastBallots(state, "PRAGMA synchronous=OFF", false);
}
BENCHMARK(BM_MarkAndVoteNoSyncEmptyBallot)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// p99 of one durable vote, in milliseconds, over `votes` votes; with
// `copying`, while another thread writes one automatic copy of the file
// after another, as the copies do during a day of voting.
void VoteLatency(benchmark::State& state, bool copying) {
  SeededStore seeded(/*mark_roll=*/false);
  std::atomic<bool> stop{false};
  std::atomic<int> copies{0};
  std::thread copier;
  if (copying) {
    copier = std::thread([&] {
      for (int n = 0; !stop; ++n) {
        std::string path = seeded.folder.File("copia-" + std::to_string(n) + ".db");
        if (seeded.store->Backup(path).ok()) ++copies;
        std::error_code ignored;
        fs::remove(path, ignored);
      }
    });
  }
  std::vector<double> milliseconds;
  size_t next = 0;
  for (auto _ : state) {
    int student = static_cast<int>(next);
    auto start = std::chrono::steady_clock::now();
    Status status = seeded.store->MarkAndVote(seeded.student_ids[next++], BallotFor(student));
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (!status.ok()) state.SkipWithError(status.message().c_str());
  }
  stop = true;
  if (copier.joinable()) copier.join();
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["p99_ms"] = milliseconds[milliseconds.size() * 99 / 100];
  state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["copies"] = copies.load();
}

void BM_VoteP99(benchmark::State& state) { VoteLatency(state, false); }
BENCHMARK(BM_VoteP99)->Iterations(600)->Unit(benchmark::kMillisecond);

// The same while copies of the 5,000-student file are being written: a copy
// reads on a connection of its own, so a vote never waits for it.
void BM_VoteP99DuringCopies(benchmark::State& state) { VoteLatency(state, true); }
BENCHMARK(BM_VoteP99DuringCopies)->Iterations(600)->Unit(benchmark::kMillisecond);

SeededStore& DayOfVoting() {
  static SeededStore seeded(/*mark_roll=*/true);
  return seeded;
}

void BM_Get(benchmark::State& state) {
  store::Store& store = *DayOfVoting().store;
  for (auto _ : state) benchmark::DoNotOptimize(store.Get());
}
BENCHMARK(BM_Get)->Unit(benchmark::kMillisecond);

void BM_Participation(benchmark::State& state) {
  store::Store& store = *DayOfVoting().store;
  for (auto _ : state) benchmark::DoNotOptimize(store.Participation());
}
BENCHMARK(BM_Participation)->Unit(benchmark::kMillisecond);

void BM_GetRoll(benchmark::State& state) {
  store::Store& store = *DayOfVoting().store;
  for (auto _ : state) benchmark::DoNotOptimize(store.GetRoll());
}
BENCHMARK(BM_GetRoll)->Unit(benchmark::kMillisecond);

void BM_GetBallot(benchmark::State& state) {
  store::Store& store = *DayOfVoting().store;
  for (auto _ : state) benchmark::DoNotOptimize(store.GetBallot());
}
BENCHMARK(BM_GetBallot)->Unit(benchmark::kMillisecond);

// The yardstick: bare SQLite on the same disk, WAL with synchronous=FULL,
// one transaction holding a ballot and its 12 choices.
void BM_BareCommit(benchmark::State& state) {
  TempFolder folder;
  sqlite3* handle = nullptr;
  sqlite3_open(folder.File("bare.db").c_str(), &handle);
  sqlite3_exec(handle,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE votes(id INTEGER PRIMARY KEY AUTOINCREMENT, election_id INTEGER);"
               "CREATE TABLE vote_choices(vote_id INTEGER, position_id TEXT, candidate_id TEXT);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ballot = nullptr;
  sqlite3_stmt* choice = nullptr;
  sqlite3_prepare_v2(handle, "INSERT INTO votes(election_id) VALUES(1)", -1, &ballot, nullptr);
  sqlite3_prepare_v2(handle,
                     "INSERT INTO vote_choices(vote_id,position_id,candidate_id) VALUES(?,?,?)", -1,
                     &choice, nullptr);
  Choices choices = BallotFor(0);
  for (auto _ : state) {
    sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_step(ballot);
    sqlite3_reset(ballot);
    sqlite3_int64 id = sqlite3_last_insert_rowid(handle);
    for (const auto& [position, candidate] : choices) {
      sqlite3_bind_int64(choice, 1, id);
      sqlite3_bind_text(choice, 2, position.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(choice, 3, candidate.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(choice);
      sqlite3_reset(choice);
    }
    if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(handle));
    }
  }
  sqlite3_finalize(ballot);
  sqlite3_finalize(choice);
  sqlite3_close(handle);
}
BENCHMARK(BM_BareCommit)->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora
