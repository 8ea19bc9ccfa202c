/*
 * Turns one run's measurements into a Markdown table, and draws the vote storm's latency as an SVG
 * chart. MarkdownTable writes a six-column header and then passes the same string through a series
 * of functions that append their rows in scenario blocks, each row joined by Row from cells made
 * by the small formatters. Ratios and verdicts are worked out here from the raw summaries and the
 * limits in report.h. A yardstick of zero gives a ratio of 0 or an empty cell, not a division by
 * zero. StormChartSvg does not depend on the table and scales its own axis to the data.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace pelmora::bench {
namespace {

// The format must hold exactly one conversion, and it must take a double. snprintf cuts the text
// at 63 characters and still terminates it, so an overlong format loses its tail.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// The unrounded value picks the format: 9.96 takes the first and reads "10.0 ms", while 10 takes
// the second and reads "10 ms".
std::string Ms(double ms) { return Format(ms < 10 ? "%.1f ms" : "%.0f ms", ms); }
std::string PerSecond(double rate) { return Format(rate < 100 ? "%.1f/s" : "%.0f/s", rate); }
const char* Verdict(bool met) { return met ? "yes" : "**no**"; }

// Cells are joined as they stand, with no escaping, so a "|" inside one would open another column.
// Callers pass six cells, with "" for a blank, to match the header in MarkdownTable.
std::string Row(const std::vector<std::string>& cells) {
  std::string row = "|";
  for (const std::string& cell : cells) row += " " + cell + " |";
  return row + "\n";
}

std::string LatencyCell(const Summary& summary) {
  return Ms(summary.p50_ms) + " / " + Ms(summary.p99_ms);
}

std::string Failures(const Summary& summary) {
  // Empty when nothing failed, so callers append it without a test of their own.
  return summary.failed == 0 ? "" : " (" + std::to_string(summary.failed) + " failed)";
}

// Each level's plain storm, then its sealed one beside it (with its share of
// the plain rate); the target is read at the top level of each.
void StormRows(const Results& results, std::string& table) {
  auto row = [&](const StormPoint& point, const Summary& votes, const std::string& label,
                 const std::string& beside) {
    // The ratio uses the yardstick stored with the same level: 300 votes/s against 500
    // transactions/s is 0.6, which just reaches kStormShareOfYardstick. A yardstick that never ran
    // has rate 0, and the ratio then stays 0 and misses the target.
    const double ratio = point.yardstick.rate > 0 ? votes.rate / point.yardstick.rate : 0;
    // Compares addresses, not values, so `point` has to refer to the element inside results.storm.
    // Passing a copy would leave the verdict column blank at the top level too.
    const bool top = &point == &results.storm.back();
    const bool met = ratio >= kStormShareOfYardstick && votes.p99_ms < kLatencyLimitMs;
    table += Row({"1. Vote storm, " + label + std::to_string(point.stations) + " stations",
                  PerSecond(votes.rate) + " votes" + beside + Failures(votes) + ", " +
                      Ms(votes.cpu_ms) + " CPU each",
                  LatencyCell(votes), PerSecond(point.yardstick.rate) + " transactions",
                  Format("%.3f", ratio), top ? Verdict(met) : ""});
  };
  for (const StormPoint& point : results.storm) {
    row(point, point.votes, "", "");
    // Neither successes nor failures means no sealed storm was run at this level. One where every
    // vote failed still gets its row, so the failures show.
    if (point.sealed.count + point.sealed.failed == 0) continue;
    const double share = point.votes.rate > 0 ? point.sealed.rate / point.votes.rate : 0;
    row(point, point.sealed, "sealed, ", Format(" (%.2f of plain)", share));
  }
}

void MixRows(const Results& results, std::string& table) {
  // The map is ordered by target, so rows come out alphabetically. An empty map, such as a sealed
  // mix that was not run, adds none.
  auto rows = [&](const std::map<std::string, Summary>& mix, const std::string& label) {
    for (const auto& [target, summary] : mix) {
      table += Row({"2. Election-day mix ×10" + label + ": " + target,
                    std::to_string(summary.count) + " requests" + Failures(summary),
                    LatencyCell(summary), "", "", Verdict(summary.p99_ms < kLatencyLimitMs)});
    }
  };
  rows(results.mix, "");
  rows(results.sealed_mix, ", sealed booths");
}

// The replies that, once voting is closed, must keep up with a static file.
bool HeldToRate(const std::string& target) {
  // Matches by prefix, so a target with a query string after one of these paths is held to the
  // rate as well.
  for (const char* held : {"/api/results", "/api/audit", "/api/election"}) {
    if (target.starts_with(held)) return true;
  }
  return false;
}

void ReadRows(const Results& results, std::string& table) {
  const Summary& yardstick = results.static_asset.reads;
  for (const ReadResult& read : results.reads) {
    // The verdict below uses this unrounded ratio while the cell shows two significant digits:
    // 0.196 prints as "0.2" and still misses a share of 0.2.
    const double ratio = yardstick.rate > 0 ? read.reads.rate / yardstick.rate : 0;
    table += Row(
        {"3. Reads at full scale: " + read.target,
         PerSecond(read.reads.rate) + Failures(read.reads) + ", " + Ms(read.reads.cpu_ms) +
             " CPU each",
         LatencyCell(read.reads), PerSecond(yardstick.rate) + " " + results.static_asset.target,
         Format("%.2g", ratio), HeldToRate(read.target) ? Verdict(ratio >= kAfterCloseShare) : ""});
  }
}

std::string Bytes(size_t bytes) {
  // Each unit is kept up to ten of the next, so small sizes stay exact: 10239 reads "10239 B" and
  // 10240 reads "10 KB". From 10 MB on, two decimals are shown.
  if (bytes < 10 * 1024) return Format("%.0f B", double(bytes));
  if (bytes < 10 * 1024 * 1024) return Format("%.0f KB", bytes / 1024.0);
  return Format("%.2f MB", bytes / 1048576.0);
}

// Today's booth with its vote sealed, beside the same booth voting plain.
void SealedWireRows(const Results& results, std::string& table) {
  // A limit of 0 means the step has no target, so its last cell stays blank. With a limit, the
  // size must be strictly below it.
  auto beside = [&](const std::string& step, size_t sealed, size_t plain, size_t limit) {
    table += Row({"8. Bytes on the wire per booth, sealed vote: " + step, Bytes(sealed), "",
                  Bytes(plain) + " with the vote plain",
                  plain > 0 ? Format("%.3g", double(sealed) / plain) : "",
                  limit == 0 ? "" : Verdict(sealed < limit)});
  };
  if (results.wire.sealed.vote > 0) {
    beside("the vote alone, request and reply (median of 20)", results.wire.sealed.vote,
           results.wire.now.vote, 0);
  }
  auto turn = [&](const WireCosts& costs, int students) {
    // No bytes for the student's turn means no sealed turns were measured on this school, so both
    // of its rows are left out.
    if (costs.sealed.student == 0) return;
    const std::string school = ", " + std::to_string(students) + " students (median of 20)";
    beside("student's turn (station, marks, vote)" + school, costs.sealed.student,
           costs.now.student, 0);
    beside("bytes received per student's turn" + school, costs.sealed.student_received,
           costs.now.student_received, kStudentTurnLimit);
  };
  if (results.wire.sealed.pairing > 0) {
    table += Row({"8. Bytes on the wire per booth, sealed vote: pairing at load (key, hello)",
                  Bytes(results.wire.sealed.pairing), "", "", "", ""});
  }
  turn(results.wire, results.students);
  if (results.small_students > 0) turn(results.small_wire, results.small_students);
}

// Each step of one booth as it is beside the same step as it was; a target
// in bytes, when the step has one.
void WireRows(const Results& results, std::string& table) {
  // Naming the field by a member pointer lets one loop read the same step from both `now` and
  // `before`, so the two sides of a row cannot drift apart.
  struct Step {
    const char* name;
    size_t WireBytes::*field;
    size_t limit;  // 0: none of its own
  };
  const Step steps[] = {
      {"first poll, every photo", &WireBytes::first_poll, 0},
      // Two requests with Chromium's headers, two replies of headers alone
      // (nosniff on each): the whole of a poll that finds nothing changed.
      {"waiting poll", &WireBytes::waiting_poll, 1280},
      {"opening poll", &WireBytes::opening, 50 * 1024},
      {"student's turn (station, marks, vote; median of 20)", &WireBytes::student, 0},
  };
  for (const Step& step : steps) {
    const size_t bytes = results.wire.now.*step.field;
    const size_t earlier = results.wire.before.*step.field;
    // The ratio is today's bytes over the earlier ones, so smaller is better: 2048 against 8192
    // reads "0.25". With no earlier figure the cell stays empty.
    table += Row({std::string("8. Bytes on the wire per booth: ") + step.name, Bytes(bytes), "",
                  Bytes(earlier) + " without gzip, kept replies and marks",
                  earlier > 0 ? Format("%.3g", double(bytes) / earlier) : "",
                  step.limit == 0 ? "" : Verdict(bytes < step.limit)});
  }
  // The Wi-Fi's share that each booth receives, per student.
  auto received = [&](const WireCosts& costs, int students) {
    // Only the bytes the booth received count here, unlike the student's turn above, and these are
    // what kStudentTurnLimit (5120 bytes) applies to.
    const size_t bytes = costs.now.student_received;
    const size_t earlier = costs.before.student_received;
    table += Row({"8. Bytes received per student's turn, " + std::to_string(students) +
                      " students (median of 20)",
                  Bytes(bytes), "", Bytes(earlier) + " without gzip, kept replies and marks",
                  earlier > 0 ? Format("%.3g", double(bytes) / earlier) : "",
                  Verdict(bytes < kStudentTurnLimit)});
  };
  received(results.wire, results.students);
  if (results.small_students > 0) received(results.small_wire, results.small_students);
  SealedWireRows(results, table);
}

void GuessesRows(const Results& results, std::string& table) {
  for (const GuessesResult& row : results.guesses) {
    // A scenario that could not run carries its reason in `skipped`. The row then shows that
    // reason in place of figures, and no verdict is drawn from the empty ones.
    if (!row.skipped.empty()) {
      table += Row({"5. " + row.label, "not run: " + row.skipped, "", "", "", ""});
      continue;
    }
    std::string answered =
        std::to_string(row.refused) + " of " + std::to_string(row.guesses) + " refused (429)";
    // Attempts are numbered from 1, so 0 means that no first refusal was recorded and the phrase
    // is dropped.
    if (row.first_refused > 0) answered += " from attempt " + std::to_string(row.first_refused);
    // The target judges the panels' latency while the guesses were running, not how many guesses
    // were refused.
    table += Row({"5. " + row.label + ": panels' requests",
                  answered + " in " + Format("%.1f s", row.seconds) + "; " +
                      std::to_string(row.panels.count) + " panel requests" + Failures(row.panels),
                  LatencyCell(row.panels), "", "", Verdict(row.panels.p99_ms < kLatencyLimitMs)});
  }
}

void FootprintRows(const Results& results, std::string& table) {
  // Only the peak is held to the limit; the other three readings show where the memory went.
  table +=
      Row({"4. Resident memory, idle / seeded / after the mix / peak",
           Format("%.1f", results.rss_idle_mib) + " / " + Format("%.1f", results.rss_seeded_mib) +
               " / " + Format("%.1f", results.rss_after_mix_mib) + " / " +
               Format("%.1f MiB", results.rss_peak_mib),
           "", "", "", Verdict(results.rss_peak_mib < kPeakMemoryLimitMiB)});
  std::string size = Format("%.1f MiB", results.binary_mib);
  if (results.shipped_mib > 0)
    size += Format(" (%.1f MiB stripped, as shipped)", results.shipped_mib);
  table += Row({"4. Binary size", size, "", "", "", ""});
  table += Row({"4. Start to banner, fresh file / full file",
                Ms(results.banner_ms_fresh) + " / " + Ms(results.banner_ms_full), "", "", "", ""});
}

}  // namespace

std::string MarkdownTable(const Results& results) {
  std::string table;
  // Sets the number of columns for the whole table. A column added here needs a cell in each Row
  // call and another group in the rule below.
  table += Row({"Scenario", "Throughput", "p50 / p99", "Yardstick", "Ratio", "Target met"});
  table += "|---|---|---|---|---|---|\n";
  StormRows(results, table);
  MixRows(results, table);
  ReadRows(results, table);
  GuessesRows(results, table);
  // The binary's size stands for the whole footprint group: when it is 0, the memory and start-up
  // rows are left out as well.
  if (results.binary_mib > 0) FootprintRows(results, table);
  WireRows(results, table);
  table += "\n" + std::to_string(results.ballots_at_close) + " ballots and " +
           std::to_string(results.marked_at_close) + " students marked at close. " +
           results.machine + ".\n";
  return table;
}

std::string StormChartSvg(const std::vector<StormPoint>& storm) {
  constexpr double kWidth = 640, kHeight = 380, kLeft = 60, kRight = 40, kTop = 60, kBottom = 60;
  // Starting from the limit rather than 0 keeps the dashed target line inside the plot even when
  // all latencies are far below it, and keeps the logarithm below defined for an empty storm.
  double top_ms = kLatencyLimitMs;
  for (const StormPoint& point : storm) {
    top_ms = std::max({top_ms, point.votes.p99_ms, point.sealed.p99_ms});
  }
  top_ms *= 1.15;  // room above the highest line
  // A round top for the axis: 1, 2 or 5 times a power of ten.
  const double magnitude = std::pow(10, std::floor(std::log10(top_ms)));
  double step = magnitude;
  // Takes the first round top that covers top_ms and splits it in five. With a highest p99 of 40
  // ms, top_ms is 50 × 1.15 = 57.5 and the magnitude 10; 10, 20 and 50 are too low, so the axis
  // ends at 100 in steps of 20. Factor 10 is the fallback, as top_ms lies below ten times its
  // magnitude.
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * magnitude >= top_ms) {
      step = factor * magnitude / 5;
      break;
    }
  }
  const double axis_ms = step * 5;
  // The first level decides for the whole chart whether sealed lines, rates and legend entries are
  // drawn.
  const bool sealed = !storm.empty() && storm.front().sealed.count > 0;
  // Levels are spaced evenly by position, not by station count: three of them fall at 60, 330 and
  // 600. A single level goes to the middle, which also avoids dividing by zero.
  auto x = [&](size_t i) {
    return kLeft +
           (kWidth - kLeft - kRight) * (storm.size() < 2 ? 0.5 : double(i) / (storm.size() - 1));
  };
  // SVG's y grows downwards, hence the 1 - ms / axis_ms: on an axis of 100, 0 ms is at 320, 50 ms
  // at 190 and 100 ms at 60.
  auto y = [&](double ms) { return kTop + (kHeight - kTop - kBottom) * (1 - ms / axis_ms); };

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << kWidth / 2 << "\" y=\"22\" text-anchor=\"middle\" font-size=\"15\">"
      << "Vote storm: latency against concurrent stations</text>\n";
  for (int tick = 0; tick <= 5; ++tick) {
    const double ms = step * tick;
    svg << "<line x1=\"" << kLeft << "\" x2=\"" << kWidth - kRight << "\" y1=\"" << y(ms)
        << "\" y2=\"" << y(ms) << "\" stroke=\"#ddd\"/>\n"
        << "<text x=\"" << kLeft - 6 << "\" y=\"" << y(ms) + 4 << "\" text-anchor=\"end\">" << ms
        << "</text>\n";
  }
  svg << "<line x1=\"" << kLeft << "\" x2=\"" << kWidth - kRight << "\" y1=\"" << y(kLatencyLimitMs)
      << "\" y2=\"" << y(kLatencyLimitMs) << "\" stroke=\"#999\" stroke-dasharray=\"4 4\"/>\n"
      << "<text x=\"" << kWidth - kRight << "\" y=\"" << y(kLatencyLimitMs) - 4
      << "\" text-anchor=\"end\" fill=\"#666\">50 ms target</text>\n"
      << "<text x=\"16\" y=\"" << (kTop + kHeight - kBottom) / 2 << "\" transform=\"rotate(-90 16,"
      << (kTop + kHeight - kBottom) / 2 << ")\" text-anchor=\"middle\">latency (ms)</text>\n"
      << "<text x=\"" << (kLeft + kWidth - kRight) / 2 << "\" y=\"" << kHeight - 8
      << "\" text-anchor=\"middle\">concurrent stations (votes per second below"
      << (sealed ? ", plain / sealed" : "") << ")</text>\n";
  for (size_t i = 0; i < storm.size(); ++i) {
    std::string rate = Format("%.0f/s", storm[i].votes.rate);
    if (sealed) rate += Format(" / %.0f/s", storm[i].sealed.rate);
    svg << "<text x=\"" << x(i) << "\" y=\"" << kHeight - kBottom + 18
        << "\" text-anchor=\"middle\">" << storm[i].stations << "</text>\n"
        << "<text x=\"" << x(i) << "\" y=\"" << kHeight - kBottom + 32
        << "\" text-anchor=\"middle\" fill=\"#666\">" << rate << "</text>\n";
  }
  // One line of the chart: `votes` picks the plain or sealed summary of a point, and `field` the
  // percentile within it.
  struct Series {
    const char* name;
    const char* color;
    Summary StormPoint::*votes;
    double Summary::*field;
    const char* dashes;  // "": a solid line
  };
  // p50 and p99 as the legend names them, each in its line's colour; the
  // sealed booths' dashed in the same colours.
  const Series series[] = {
      {"p50", "#1f6fb2", &StormPoint::votes, &Summary::p50_ms, ""},
      {"p99", "#c0392b", &StormPoint::votes, &Summary::p99_ms, ""},
      {"p50 sealed", "#1f6fb2", &StormPoint::sealed, &Summary::p50_ms, "6 3"},
      {"p99 sealed", "#c0392b", &StormPoint::sealed, &Summary::p99_ms, "6 3"},
  };
  double legend_x = kLeft + 10;
  for (const Series& line : series) {
    if (line.votes == &StormPoint::sealed && !sealed) continue;
    svg << "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" << line.color << "\"";
    if (*line.dashes) svg << " stroke-dasharray=\"" << line.dashes << "\"";
    svg << " points=\"";
    for (size_t i = 0; i < storm.size(); ++i) {
      svg << x(i) << "," << y((storm[i].*line.votes).*line.field) << " ";
    }
    svg << "\"/>\n";
    // A polyline with a single point draws nothing, so the circles are what shows a storm of one
    // level.
    for (size_t i = 0; i < storm.size(); ++i) {
      svg << "<circle r=\"3\" fill=\"" << line.color << "\" cx=\"" << x(i) << "\" cy=\""
          << y((storm[i].*line.votes).*line.field) << "\"/>\n";
    }
    svg << "<text x=\"" << legend_x << "\" y=\"" << kTop - 14 << "\" fill=\"" << line.color << "\">"
        << line.name << (*line.dashes ? " (dashed)" : "") << "</text>\n";
    // Dashed entries have longer names, with " (dashed)" added, and need more room: the four start
    // at x = 70, 130, 190 and 320.
    legend_x += *line.dashes ? 130 : 60;
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace pelmora::bench
