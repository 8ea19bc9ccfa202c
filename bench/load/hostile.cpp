/*
 * Starts the program with 1,024 open files, seeds a school, and sets up a network of two devices:
 * the first floods, the second is the registered station. While the main thread watches the flood,
 * two more threads time votes and panel reads, and both are joined before their samples are
 * summarized. The huge bodies come after that, so their memory growth is measured apart from the
 * flood's. HostileTable then turns the figures, or the reason for skipping, into text.
 */
#include "hostile.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "harness/binary_harness.h"
#include "harness/hostile_clients.h"
#include "harness/live_school.h"
#include "harness/test_network.h"

namespace pelmora::bench {
namespace {

using testing::FloodKind;
using testing::HttpConnection;
using testing::RunningBinary;

constexpr size_t kFlood = 3000;
constexpr size_t kHugeBodies = 200;
// 64 × 1,048,576 = 67,108,864 bytes. The progress line and the table spell out 64 MiB in fixed
// text, so they change with this.
constexpr size_t kHugeBody = size_t{64} << 20;
// Rounds of the voting thread and of the panel thread alike; with 100 ms of pause after each, 20
// rounds take at least 2 s.
constexpr int kStationVotes = 20;

// `format` must hold exactly one conversion for a double; text beyond 63 characters is cut.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

HostileResults RunHostile() {
  HostileResults results;
  if (geteuid() != 0) {
    results.skipped = "network namespaces need root";
    return results;
  }
  // Each accepted connection takes a descriptor, so 3,000 connections against 1,024 cannot all be
  // held open.
  auto app = RunningBinary::Start({.open_files_soft = 1024, .open_files_hard = 1024});
  if (!app->started()) {
    results.skipped = "the program did not start: " + app->failure();
    return results;
  }
  const int port = app->port();
  testing::School school = testing::SeedSchool(port, {.students = 300, .courses = 12});
  testing::TestNetwork network("bench", 2);
  // Either step may have failed, or both: an empty reason adds nothing to the joined text.
  if (!school.error.empty() || !network.failure().empty()) {
    results.skipped = school.error + network.failure();
    return results;
  }
  const std::string station = network.device_address(1);
  // The booth connections below pass this same address, so the two must stay equal.
  testing::Fetch(port, {.method = "POST",
                        .target = "/api/stations",
                        .headers = {{"Cookie", school.cookie}},
                        .body = R"({"ip":")" + station + R"(","label":"Aula"})"});

  std::cerr << "[bench] hostile: " << kFlood << " connections from one address" << std::endl;
  testing::ConnectionFlood flood(network, 0, port, kFlood);
  // The 20 s watch counts from here. It outlasts the 10 s deadlines plus the 1.5 s of slack in
  // HostileTable, so a connection closed late is still seen closing.
  const auto flooded = Clock::now();
  results.flood = flood.opened();

  // A station votes from another address, and a panel reads from this
  // computer, while the flood's connections are held open.
  Samples votes, reads;
  const auto during = Clock::now();
  std::thread panel([&] {
    for (int i = 0; i < kStationVotes; ++i) {
      const auto start = Clock::now();
      const int status = testing::Fetch(port, {.target = "/api/participation",
                                               .headers = {{"Cookie", school.cookie}}})
                             .status;
      reads.Add(Clock::now() - start, status == 200);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::thread station_thread([&] {
    network.RunInside([&] {
      for (int i = 0; i < kStationVotes; ++i) {
        const auto start = Clock::now();
        // A new connection for each vote, made after the clock starts, so the latency includes
        // getting through to the program amid the flood.
        HttpConnection booth(network.host_address(), port, std::chrono::seconds(5), station);
        const int status = booth.Send(school.VoteRequest(i)).status;
        votes.Add(Clock::now() - start, status == 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  });
  results.left_open = flood.Watch(flooded + std::chrono::seconds(20));
  // Both threads use this function's locals by reference, and the summaries need all their rounds.
  panel.join();
  station_thread.join();
  // The elapsed time includes the flood watch, so the rate is not the pace of these requests; the
  // table uses only latencies and counts.
  results.station_votes = votes.Summarize(SecondsSince(during));
  results.panel_reads = reads.Summarize(SecondsSince(during));

  // One threshold of 1 s for the calls below: the table expects closed and held to add up to the
  // flood, as 2,936 + 64 = 3,000 would.
  results.closed_at_once = flood.ClosedWithin(1.0);
  results.held = flood.Held(1.0);
  // longest_held_s and the table's deadlines follow the order of kFloodKinds and have three places
  // each; another kind needs all of them extended.
  for (size_t i = 0; i < testing::kFloodKinds.size(); ++i) {
    results.longest_held_s[i] = flood.LongestHeld(testing::kFloodKinds[i], 1.0);
  }

  std::cerr << "[bench] hostile: " << kHugeBodies << " declared 64 MiB bodies" << std::endl;
  // Read after the flood, so that memory taken then is not counted. Buffering all 200 bodies in
  // full would need 12,800 MiB, against a limit of 50.
  const double before = testing::ResidentMiB(app->pid());
  results.huge_bodies = kHugeBodies;
  results.huge_bodies_refused =
      testing::DeclareHugeBodies(port, "/api/election", kHugeBodies, kHugeBody);
  results.huge_bodies_rss_growth_mib = testing::ResidentMiB(app->pid()) - before;
  return results;
}

std::string HostileTable(const HostileResults& results) {
  if (!results.skipped.empty()) return "Hostile network: not run (" + results.skipped + ").\n";
  auto row = [](const std::string& what, const std::string& figure, bool met) {
    return "| " + what + " | " + figure + " | " + (met ? "yes" : "**no**") + " |\n";
  };
  // Gives, for instance, "3.2 ms / 41.0 ms (20 answered, 0 failed)".
  auto latency = [](const Summary& summary) {
    return Format("%.1f ms", summary.p50_ms) + " / " + Format("%.1f ms", summary.max_ms) + " (" +
           std::to_string(summary.count) + " answered, " + std::to_string(summary.failed) +
           " failed)";
  };
  std::string table = "| Hostile network, open-file limit 1,024 | Figure | Target met |\n";
  table += "|---|---|---|\n";
  table += row("6. Flood: connections from one address, closed at once (within 1 s)",
               std::to_string(results.closed_at_once) + " of " + std::to_string(results.flood) +
                   ", " + std::to_string(results.held) + " held",
               results.held <= 64 && results.closed_at_once + results.held == results.flood);
  // 200 / 32,768 adds about 0.006 s, so the third deadline also prints as 10 s.
  const double deadlines[] = {10, 10, 10 + 200.0 / (32 * 1024)};
  for (size_t i = 0; i < testing::kFloodKinds.size(); ++i) {
    // left_open covers all kinds together: one connection still open at the end turns each of
    // these rows to no.
    table += row(std::string("6. Flood: longest held, ") +
                     testing::FloodKindName(testing::kFloodKinds[i]) + " (deadline " +
                     Format("%.0f s", deadlines[i]) + ")",
                 Format("%.1f s", results.longest_held_s[i]),
                 results.longest_held_s[i] < deadlines[i] + 1.5 && results.left_open == 0);
  }
  // Failed requests leave no latency, and a summary without samples has a maximum of 0, so the
  // limit alone would pass a run where nothing was answered.
  table += row("6. During the flood: a station's vote from another address, p50 / max",
               latency(results.station_votes),
               results.station_votes.failed == 0 && results.station_votes.count > 0 &&
                   results.station_votes.max_ms < kHostileAnswerLimitMs);
  table += row("6. During the flood: the panel's participation from this computer, p50 / max",
               latency(results.panel_reads),
               results.panel_reads.failed == 0 && results.panel_reads.count > 0 &&
                   results.panel_reads.max_ms < kHostileAnswerLimitMs);
  table += row("7. Declared 64 MiB bodies without a session: 413 / resident memory growth",
               std::to_string(results.huge_bodies_refused) + " of " +
                   std::to_string(results.huge_bodies) + " / " +
                   Format("%.1f MiB", results.huge_bodies_rss_growth_mib),
               results.huge_bodies_refused == results.huge_bodies &&
                   results.huge_bodies_rss_growth_mib < kHostileRssLimitMib);
  return table;
}

}  // namespace pelmora::bench
