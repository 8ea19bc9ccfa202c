// The process's own limits and the user's request to stop, on Linux.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <thread>
#include <utility>

#include "platform/platform.h"

namespace pelmora::platform {

std::optional<uint64_t> RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<uint64_t>(limit.rlim_cur);
}

// SIGINT and SIGTERM are blocked in this thread, and so in every thread
// started after it, and taken by one thread that waits for them: no
// handler runs inside an interrupted thread, so `stop` may lock and write.
void OnStopRequest(std::function<void()> stop) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, stop = std::move(stop)] {
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    stop();
    // Later signals stay blocked and pending: the stop already under way
    // ends the process.
  }).detach();
}

}  // namespace pelmora::platform
