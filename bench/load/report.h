// The results of one run: one Markdown table, and an SVG chart of the vote
// storm's latency against the number of stations, drawn from the same numbers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "measure.h"
#include "scenarios.h"

namespace pelmora::bench {

struct StormPoint {
  int stations = 0;
  Summary votes;
  Summary yardstick;  // durable SQLite transactions, sequential, just before
  Summary sealed;     // the same votes from sealed booths, right after the plain ones
};

struct ReadResult {
  std::string target;
  Summary reads;
};

struct Results {
  std::string machine;  // e.g. "2 cores, Linux 6.1"
  std::vector<StormPoint> storm;
  std::map<std::string, Summary> mix;
  std::map<std::string, Summary> sealed_mix;  // the same with sealed booths, right after
  std::vector<ReadResult> reads;
  ReadResult static_asset;
  double rss_idle_mib = 0;
  double rss_seeded_mib = 0;
  double rss_after_mix_mib = 0;
  double rss_peak_mib = 0;  // the highest of the whole run
  WireCosts wire;
  int students = 0;        // of the school measured
  WireCosts small_wire;    // the same on a school of small_students
  int small_students = 0;  // 0: not measured
  double binary_mib = 0;
  double shipped_mib = 0;  // without debug information, as shipped; 0 when unknown
  double banner_ms_fresh = 0;
  double banner_ms_full = 0;
  std::vector<GuessesResult> guesses;
  size_t ballots_at_close = 0;
  size_t marked_at_close = 0;
};

// Limits the table holds the results to.
inline constexpr double kStormShareOfYardstick = 0.6;
inline constexpr double kLatencyLimitMs = 50;
inline constexpr double kAfterCloseShare = 0.2;  // of the static file's request rate
inline constexpr double kPeakMemoryLimitMiB = 100;
inline constexpr size_t kStudentTurnLimit = 5 * 1024;  // bytes received

std::string MarkdownTable(const Results& results);
std::string StormChartSvg(const std::vector<StormPoint>& storm);

}  // namespace pelmora::bench
