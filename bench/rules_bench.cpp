// The election rules and the audit over a school-sized election: 5,000
// students, 5,000 ballots, 12 positions with 60 candidates and 50 KB photos.
#include <benchmark/benchmark.h>

#include "audit/audit.h"
#include "election/election.h"
#include "election/json.h"

namespace pelmora {
namespace {

using election::Election;

constexpr int kStudents = 5000;
constexpr int kPositions = 12;
constexpr int kCandidatesPerPosition = 5;
// Counted in base64 characters, not decoded image bytes: 60 photos make about 3 MB of text in the
// election.
constexpr size_t kPhotoBytes = 50 * 1024;

// Rows as raw input for NormalizeRoll: no ID, a space before the grade and a no-break space after
// the name. Row 7 is grade " 7", section "D". The number in the name keeps all rows distinct.
std::vector<election::Student> RollRows() {
  std::vector<election::Student> rows;
  for (int i = 0; i < kStudents; ++i) {
    rows.push_back({"", " " + std::to_string(6 + i % 6), std::string(1, 'A' + i % 4),
                    "Estudiante Número " + std::to_string(i) + "\u00A0", false});
  }
  return rows;
}

// Positions 0, 3, 6 and 9 are "grade" and the other eight "all". The votes refer to positions and
// candidates by ID, so the "pos" and "c...x..." patterns must stay the same in both loops.
Election SchoolElection() {
  Election election;
  election.Title = "Consejo estudiantil 2026";
  for (int p = 0; p < kPositions; ++p) {
    election::Position position{
        "pos" + std::to_string(p), "Cargo " + std::to_string(p), p % 3 == 0 ? "grade" : "all", {}};
    for (int c = 0; c < kCandidatesPerPosition; ++c) {
      position.Candidates.push_back({"c" + std::to_string(p) + "x" + std::to_string(c),
                                     "Candidata " + std::to_string(c), std::to_string(6 + c % 6),
                                     "A",
                                     "data:image/jpeg;base64," + std::string(kPhotoBytes, 'Q')});
    }
    election.Positions.push_back(std::move(position));
  }
  // Must come before the votes: the loop below marks Roll[i] for kStudents rows, so it relies on
  // normalizing to keep every one of them.
  election.Roll = election::NormalizeRoll(RollRows());
  for (int i = 0; i < kStudents; ++i) {
    election.Roll[i].HasVoted = true;
    election::Vote vote;
    for (int p = 0; p < kPositions; ++p) {
      // Runs from 0 to 5, where 5 means a blank vote. Student 1 at position 2 gets 9 % 6 = 3, so
      // "c2x3"; student 0 at position 5 gets 5, so "". Over 12 positions each ballot holds two
      // blanks.
      const int choice = (i * 7 + p) % (kCandidatesPerPosition + 1);
      vote.Choices["pos" + std::to_string(p)] =
          choice == kCandidatesPerPosition ? ""
                                           : "c" + std::to_string(p) + "x" + std::to_string(choice);
    }
    election.Votes.push_back(std::move(vote));
  }
  return election;
}

// Built by the first call and then shared by const reference, so the benchmarks read the same data
// without copying the photos.
const Election& School() {
  static const Election election = SchoolElection();
  return election;
}

// DoNotOptimize keeps the result in use; without it the compiler could drop work whose result
// nobody reads.
void BM_Results(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(election::Results(School()));
}
BENCHMARK(BM_Results)->Unit(benchmark::kMillisecond);

void BM_Seal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(audit::Seal(School()));
}
BENCHMARK(BM_Seal)->Unit(benchmark::kMillisecond);

void BM_Compute(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(audit::Compute(School()));
}
BENCHMARK(BM_Compute)->Unit(benchmark::kMillisecond);

void BM_NormalizeRoll(benchmark::State& state) {
  // Made once, outside the timed loop, and const, so each iteration normalizes the same raw rows.
  const auto rows = RollRows();
  for (auto _ : state) benchmark::DoNotOptimize(election::NormalizeRoll(rows));
}
BENCHMARK(BM_NormalizeRoll)->Unit(benchmark::kMillisecond);

// Times building the JSON value alone; writing it out as text is timed in BM_DumpElection.
void BM_ElectionToJson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(election::ToJson(School()));
}
BENCHMARK(BM_ElectionToJson)->Unit(benchmark::kMillisecond);

// The roll as every station reads it, polling.
void BM_RollToJson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(election::ListToJson(School().Roll));
}
BENCHMARK(BM_RollToJson)->Unit(benchmark::kMillisecond);

// The library's own writer, for comparison with the record building above.
void BM_DumpElection(benchmark::State& state) {
  // Built before the loop, so that only dump() is timed.
  const election::ordered_json json = election::ToJson(School());
  for (auto _ : state) benchmark::DoNotOptimize(json.dump());
}
BENCHMARK(BM_DumpElection)->Unit(benchmark::kMillisecond);

void BM_ParseBody(benchmark::State& state) {
  const std::string body = election::ToJson(School()).dump();
  for (auto _ : state) benchmark::DoNotOptimize(election::ParseBody(body));
  // Lets the library report bytes per second as well: ten iterations over a body of 3 MB count as
  // 30 MB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseBody)->Unit(benchmark::kMillisecond);

void BM_ElectionFromJson(benchmark::State& state) {
  // Parsed once, untimed, from text that ToJson has just produced; the loop dereferences the
  // result without checking it, so this text must parse.
  const auto value = election::ParseBody(election::ToJson(School()).dump());
  for (auto _ : state) benchmark::DoNotOptimize(election::ElectionFromJson(*value));
}
BENCHMARK(BM_ElectionFromJson)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora
