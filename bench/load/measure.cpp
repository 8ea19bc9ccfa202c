/*
 * Gathers request latencies from several threads and condenses them into a Summary, and reads
 * another process's memory and CPU time from Linux's /proc. The /proc readers give 0 when the
 * figure is not found. CpuMs is a running total, so the cost of a stretch of work is the
 * difference between two readings.
 */
#include "measure.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

namespace pelmora::bench {
namespace {

// The nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  // For 5 samples the median is rank 3 (2.5 rounded up), index 2. For 20 samples the 99th
  // percentile is rank 20, the maximum itself.
  size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

void Samples::Add(Clock::duration latency, bool ok) {
  std::lock_guard<std::mutex> lock(mu_);
  // A failure is only counted: a quick refusal would otherwise pull the median down.
  if (!ok) {
    ++failed_;
    return;
  }
  ms_.push_back(std::chrono::duration<double, std::milli>(latency).count());
}

Summary Samples::Summarize(double seconds) const {
  std::lock_guard<std::mutex> lock(mu_);
  // Sorts a copy, so the method stays const and can be called again after more samples arrive.
  std::vector<double> sorted = ms_;
  std::sort(sorted.begin(), sorted.end());
  Summary summary;
  summary.count = sorted.size();
  summary.failed = failed_;
  summary.seconds = seconds;
  summary.rate = seconds > 0 ? static_cast<double>(sorted.size()) / seconds : 0;
  summary.p50_ms = Percentile(sorted, 0.50);
  summary.p99_ms = Percentile(sorted, 0.99);
  summary.max_ms = sorted.empty() ? 0 : sorted.back();
  return summary;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

namespace {

// A "Name:   123 kB" line of /proc/PID/status, in MiB.
double StatusMiB(int pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stod skips the blanks before the number and stops at the unit: "51200 kB" gives 50 MiB.
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

}  // namespace

double PeakResidentMiB(int pid) { return StatusMiB(pid, "VmHWM:"); }

}  // namespace pelmora::bench

namespace pelmora::bench {

double CpuMs(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return 0;  // no such process (pid 0: none given)
  // The last parenthesis is the one sought, as the name may contain others; two characters on,
  // field 3 begins, hence the loop's first index.
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);  // utime, stime
  }
  // With 100 ticks per second, 250 ticks are 2,500 ms.
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace pelmora::bench
