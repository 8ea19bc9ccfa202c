// Latency samples and their summary: count, rate, median and 99th percentile.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace pelmora::bench {

using Clock = std::chrono::steady_clock;

struct Summary {
  size_t count = 0;    // successful requests
  size_t failed = 0;   // answered with an unexpected status, or not at all
  double seconds = 0;  // wall time of the whole run
  double rate = 0;     // successful requests per second
  double p50_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
  double cpu_ms = 0;  // the program's CPU time per successful request, when measured
};

// Samples of one kind of request, added from many threads.
class Samples {
 public:
  void Add(Clock::duration latency, bool ok);
  // `seconds`: the wall time over which the samples were taken.
  Summary Summarize(double seconds) const;

 private:
  mutable std::mutex mu_;
  std::vector<double> ms_;
  size_t failed_ = 0;
};

// Seconds since `start`.
double SecondsSince(Clock::time_point start);

// The highest resident memory of a process so far, in MiB (0 when it cannot
// be read).
double PeakResidentMiB(int pid);

// CPU time (user and system) a process has used so far, in milliseconds (0
// when it cannot be read).
double CpuMs(int pid);

}  // namespace pelmora::bench
