// The election-day load driver (make bench): starts the real program in a
// temp folder, seeds a full school through its API and runs its
// scenarios, each beside its yardstick, then prints Markdown tables. The
// vote storm, the election-day mix and a booth's bytes run with plain and
// with sealed booths in the same run, one right after the other.
//
//   pelmora_load [--results DIR] [--quick] [--profile TARGET] [--hostile] [--guesses]
//
// --results writes the table (results.md) and the storm chart
// (storm-latency.svg) to DIR. --quick runs a small school for a smoke test.
// --profile seeds the school, prints the program's pid and reads TARGET for
// 30 s, for a profiler to attach (perf record -g -p PID); TARGET /api/vote
// or /api/sealed casts every ballot of the school from one station instead,
// plain or sealed. --hostile runs only
// the hostile-network scenario and prints its table; --guesses seeds a small
// school and runs the password-guess scenarios alone; --wire measures only
// the bytes on the wire of one booth, for the full school and a tenth of it.
// Traffic goes to 127.0.0.1, and for the hostile network and the sign-in
// flood to the addresses of a network namespace made here (root only), only.
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "harness/binary_harness.h"
#include "harness/hostile_clients.h"
#include "hostile.h"
#include "report.h"
#include "scenarios.h"

namespace pelmora::bench {
namespace {

namespace fs = std::filesystem;
using testing::RunningBinary;

struct Plan {
  testing::SchoolShape shape{.photo_bytes = 50 * 1024};
  std::vector<std::pair<int, size_t>> storm = {{1, 150}, {5, 300}, {10, 400}, {20, 500}, {40, 800}};
  size_t yardstick_transactions = 150;  // before each storm level
  size_t yardstick_warmup = 600;
  MixOptions mix;
  int guesses = 1000;
  int recoveries = 100;
  double read_seconds = 5;
  size_t read_limit = 400;
  int read_clients = 4;
};

Plan QuickPlan() {
  Plan plan;
  plan.shape.students = 600;
  plan.shape.courses = 18;
  // Each level runs twice, plain and sealed, on the school of 600.
  plan.storm = {{1, 10}, {5, 20}, {10, 25}, {20, 30}, {40, 40}};
  plan.yardstick_transactions = 30;
  plan.yardstick_warmup = 100;
  plan.mix.seconds = 8;
  plan.read_seconds = 1;
  plan.recoveries = 20;
  return plan;
}

void Progress(const std::string& step) { std::cerr << "[bench] " << step << std::endl; }

std::string Machine() {
  utsname name{};
  uname(&name);
  return std::to_string(std::thread::hardware_concurrency()) + " cores, " + name.sysname + " " +
         name.release;
}

// The one-minute load average, as /proc/loadavg gives it: the machine is
// shared, and the figures mean little without it.
std::string LoadAverage() {
  std::string load;
  std::ifstream("/proc/loadavg") >> load;
  return load.empty() ? "?" : load;
}

// The program's size without its debug information, as the release
// archives ship it; 0 when strip is not at hand.
double ShippedMiB(const fs::path& binary, const fs::path& folder) {
  const fs::path stripped = folder / "pelmora.stripped";
  const std::string command =
      "strip -o '" + stripped.string() + "' '" + binary.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return 0;
  const double mib = fs::file_size(stripped) / 1048576.0;
  fs::remove(stripped);
  return mib;
}

// Starts the program in `folder`; the time from start to banner in `ms`.
std::unique_ptr<RunningBinary> StartIn(const fs::path& folder, double& ms) {
  const auto start = Clock::now();
  auto app = RunningBinary::Start({.working_folder = folder});
  ms = SecondsSince(start) * 1000;
  if (!app->started()) std::cerr << "the program did not start: " << app->failure() << "\n";
  return app;
}

void RunStorm(int port, int pid, const School& school, NextVoter& next, const fs::path& folder,
              const Plan& plan, Results& results) {
  const int choices =
      school.shape.grade_positions + static_cast<int>(school.shape.school_candidates.size());
  // The program's write-ahead log has grown while seeding, and commits that
  // overwrite it cost the disk less than commits that extend it: the
  // yardstick's log is grown the same way first, untimed.
  DurableTransactions(folder, plan.yardstick_warmup, choices);
  bool sealed_first = false;
  for (const auto& [stations, votes] : plan.storm) {
    Progress("vote storm, " + std::to_string(stations) + " stations, plain and sealed");
    // Measured right before each level, so that a disk that changes pace
    // during the run weighs on both sides of the ratio alike.
    Summary yardstick = DurableTransactions(folder, plan.yardstick_transactions, choices);
    // The plain and the sealed storm one right after the other, on the same
    // file and disk, in turns first: their ratio is the seal's cost.
    Summary storm, sealed;
    if (sealed_first) sealed = SealedVoteStorm(port, school, next, stations, votes, pid);
    storm = VoteStorm(port, school, next, stations, votes, pid);
    if (!sealed_first) sealed = SealedVoteStorm(port, school, next, stations, votes, pid);
    sealed_first = !sealed_first;
    results.storm.push_back({stations, storm, yardstick, sealed});
  }
}

void RunReads(int port, int pid, const std::string& cookie, const Plan& plan, Results& results) {
  ReadOptions options{.target = {},  // each read below names its own
                      .cookie = cookie,
                      .clients = plan.read_clients,
                      .seconds = plan.read_seconds,
                      .limit = plan.read_limit,
                      .pid = pid};
  // The panel reads the election with its photos as addresses; the plain
  // reply, every photo inside, is measured too.
  for (const char* target :
       {"/api/roll", "/api/ballot", "/api/election", "/api/election?fotos=enlaces", "/api/results",
        "/api/participation", "/api/audit"}) {
    Progress(std::string("reads of ") + target);
    options.target = target;
    results.reads.push_back({target, Reads(port, options)});
  }
  // A panel that asks again holds the reply already: what its browser sends.
  options.revalidate = true;
  for (const char* target : {"/api/election?fotos=enlaces", "/api/results", "/api/audit"}) {
    options.target = target;
    results.reads.push_back({std::string(target) + " (revalidated)", Reads(port, options)});
  }
  options.revalidate = false;
  // The front end's index page: a file served from memory, the cheapest
  // answer the server gives (its 404 page when built without a front end).
  options.target = "/";
  options.cookie.clear();
  options.expected_status = testing::Fetch(port, {.target = "/"}).status;
  options.limit *= 10;
  results.static_asset = {options.expected_status == 200 ? "GET / (index.html)"
                                                         : "GET / (404 page: no front end built)",
                          Reads(port, options)};
}

void RunGuesses(int port, const std::string& cookie, const Plan& plan, Results& results) {
  Progress("sign-in flood from a device of the network");
  results.guesses.push_back(SignInFlood(port, cookie, plan.guesses, plan.mix));
  Progress("recovery loop from this computer");
  results.guesses.push_back(RecoveryLoop(port, cookie, plan.recoveries, plan.mix));
}

// The program started in a temp folder with the school seeded; nothing when
// either failed.
std::unique_ptr<RunningBinary> StartSeeded(const testing::SchoolShape& shape, School& school) {
  auto app = RunningBinary::Start();
  if (!app->started()) return nullptr;
  school = testing::SeedSchool(app->port(), shape);
  if (!school.error.empty()) return nullptr;
  return app;
}

// A booth's turn on a tenth of the school, in a program of its own.
void MeasureSmallSchool(const Plan& plan, Results& results) {
  testing::SchoolShape shape = plan.shape;
  shape.students = plan.shape.students / 10;
  shape.courses = std::max(6, plan.shape.courses / 10);
  Progress("bytes on the wire of one booth, " + std::to_string(shape.students) + " students");
  School school;
  auto app = StartSeeded(shape, school);
  if (!app) return;
  NextVoter next = 0;
  results.small_wire = MeasureWire(app->port(), school, next);
  results.small_students = shape.students;
}

int Profile(const Plan& plan, const std::string& target) {
  School school;
  auto app = StartSeeded(plan.shape, school);
  if (!app) return 1;
  Summary reads;
  if (target == "/api/vote" || target == "/api/sealed") {
    // Every ballot of the school from one station, plain or sealed, after a
    // pause for the profiler to attach.
    std::cerr << "[bench] pid " << app->pid() << ": casting every ballot to " << target << " in 5 s"
              << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(5));
    NextVoter next = 0;
    const size_t all = school.voters.size();
    reads = target == "/api/vote" ? VoteStorm(app->port(), school, next, 1, all, app->pid())
                                  : SealedVoteStorm(app->port(), school, next, 1, all, app->pid());
  } else {
    std::cerr << "[bench] pid " << app->pid() << ": reading " << target << " for 30 s" << std::endl;
    reads = Reads(app->port(), {.target = target,
                                .cookie = school.cookie,
                                .seconds = 30,
                                .limit = 100000,
                                .pid = app->pid()});
  }
  std::cout << target << ": " << reads.rate << "/s, p50 " << reads.p50_ms << " ms, p99 "
            << reads.p99_ms << " ms, " << reads.cpu_ms << " ms CPU each\n";
  return 0;
}

int WireOnly(const Plan& plan) {
  School school;
  auto app = StartSeeded(plan.shape, school);
  if (!app) return 1;
  Results results;
  results.machine = Machine();
  NextVoter next = 0;
  results.wire = MeasureWire(app->port(), school, next);
  results.students = plan.shape.students;
  MeasureSmallSchool(plan, results);
  std::cout << MarkdownTable(results);
  return 0;
}

int GuessesOnly(const Plan& plan) {
  School school;
  auto app = StartSeeded(plan.shape, school);
  if (!app) return 1;
  Results results;
  results.machine = Machine();
  RunGuesses(app->port(), school.cookie, plan, results);
  std::cout << MarkdownTable(results);
  return 0;
}

int Run(const Plan& plan, const std::string& results_dir) {
  Results results;
  results.machine = Machine();
  results.binary_mib = fs::file_size(testing::BinaryPath()) / 1048576.0;
  char pattern[] = "/tmp/pelmora-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path folder = pattern;
  results.shipped_mib = ShippedMiB(testing::BinaryPath(), folder);

  Progress("starting " + testing::BinaryPath().string());
  auto app = StartIn(folder, results.banner_ms_fresh);
  if (!app->started()) return 1;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  results.rss_idle_mib = testing::ResidentMiB(app->pid());

  Progress("seeding " + std::to_string(plan.shape.students) + " students");
  School school = testing::SeedSchool(app->port(), plan.shape);
  if (!school.error.empty()) {
    std::cerr << "seeding failed: " << school.error << "\n";
    return 1;
  }
  results.rss_seeded_mib = testing::ResidentMiB(app->pid());
  NextVoter next = 0;
  Progress("bytes on the wire of one booth");
  results.wire = MeasureWire(app->port(), school, next);
  results.students = plan.shape.students;
  MeasureSmallSchool(plan, results);
  const std::string load_before = LoadAverage();
  RunStorm(app->port(), app->pid(), school, next, folder, plan, results);
  const std::string load_after_storm = LoadAverage();

  Progress("election-day mix");
  results.mix = ElectionDayMix(app->port(), school, next, plan.mix);
  Progress("election-day mix, sealed booths");
  MixOptions sealed_mix = plan.mix;
  sealed_mix.sealed = true;
  results.sealed_mix = ElectionDayMix(app->port(), school, next, sealed_mix);
  results.rss_after_mix_mib = testing::ResidentMiB(app->pid());
  results.machine += ", load average " + load_before + " before the vote storm, " +
                     load_after_storm + " after it, " + LoadAverage() + " after the mixes";

  Progress("casting the remaining ballots");
  CastTheRest(app->port(), school, next, 8);
  testing::SetVotingOpen(app->port(), school.cookie, false);
  const testing::VoteCounts counts = testing::CountVotes(app->port(), school.cookie);
  results.ballots_at_close = counts.ballots;
  results.marked_at_close = counts.marked;
  RunReads(app->port(), app->pid(), school.cookie, plan, results);
  RunGuesses(app->port(), school.cookie, plan, results);
  results.rss_peak_mib = PeakResidentMiB(app->pid());

  Progress("restarting on the full file");
  app.reset();
  app = StartIn(folder, results.banner_ms_full);
  app.reset();
  fs::remove_all(folder);

  Progress("hostile network");
  const std::string table = MarkdownTable(results) + "\n" + HostileTable(RunHostile());
  std::cout << table;
  if (!results_dir.empty()) {
    fs::create_directories(results_dir);
    std::ofstream(fs::path(results_dir) / "results.md") << table;
    std::ofstream(fs::path(results_dir) / "storm-latency.svg") << StormChartSvg(results.storm);
  }
  return 0;
}

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
  std::string results_dir;
  std::string profile_target;
  bool quick = false;
  bool guesses = false;
  bool wire = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--results") == 0 && i + 1 < argc) {
      results_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
      profile_target = argv[++i];
    } else if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--hostile") == 0) {
      std::cout << pelmora::bench::HostileTable(pelmora::bench::RunHostile());
      return 0;
    } else if (std::strcmp(argv[i], "--guesses") == 0) {
      guesses = true;
    } else if (std::strcmp(argv[i], "--wire") == 0) {
      wire = true;
    } else {
      std::cerr << "usage: pelmora_load [--results DIR] [--quick] [--profile TARGET] [--hostile]"
                   " [--guesses] [--wire]\n";
      return 2;
    }
  }
  const pelmora::bench::Plan plan = quick ? pelmora::bench::QuickPlan() : pelmora::bench::Plan{};
  if (!profile_target.empty()) return pelmora::bench::Profile(plan, profile_target);
  if (guesses) return pelmora::bench::GuessesOnly(pelmora::bench::QuickPlan());
  if (wire) return pelmora::bench::WireOnly(plan);
  return pelmora::bench::Run(plan, results_dir);
}
