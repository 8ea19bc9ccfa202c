// The console's stop notices, apart from the console, so that tests can send
// every kind of notice where Wine delivers only Ctrl+C.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace pelmora::platform::windows {

// Runs the program's stop once, on a thread of its own, whatever the number
// of notices. Thread safety: Handle may run on several threads at once (the
// system gives each notice a thread).
class StopNotices {
 public:
  explicit StopNotices(std::function<void()> stop) : stop_(std::move(stop)) {}
  StopNotices(const StopNotices&) = delete;
  StopNotices& operator=(const StopNotices&) = delete;

  // Answers one console control event: TRUE when it is ours. Ctrl+C and
  // Ctrl+Break start the stop and return at once (the stop ends the
  // process); closing the window, logging off and shutting down start it and
  // return only when it is done, because the system ends the process as soon
  // as the handler returns.
  BOOL Handle(DWORD event);

 private:
  void StartOnce();
  void WaitUntilDone();

  std::function<void()> stop_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool started_ = false;
  bool done_ = false;
};

}  // namespace pelmora::platform::windows
