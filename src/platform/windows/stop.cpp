// Orderly stop on the console's control events.
#include "platform/windows/stop.h"

#include <thread>

#include "platform/platform.h"

namespace pelmora::platform {
namespace windows {

BOOL StopNotices::Handle(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      StartOnce();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      StartOnce();
      WaitUntilDone();
      return TRUE;
    default:
      return FALSE;
  }
}

void StopNotices::StartOnce() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (started_) return;
    started_ = true;
  }
  std::thread([this] {
    stop_();
    std::lock_guard<std::mutex> hold(mutex_);
    done_ = true;
    done_changed_.notify_all();
  }).detach();
}

void StopNotices::WaitUntilDone() {
  std::unique_lock<std::mutex> hold(mutex_);
  done_changed_.wait(hold, [this] { return done_; });
}

}  // namespace windows

namespace {

// Lives as long as the process: the system may call the handler until the end.
windows::StopNotices* notices = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  return notices != nullptr ? notices->Handle(event) : FALSE;
}

}  // namespace

void OnStopRequest(std::function<void()> stop) {
  notices = new windows::StopNotices(std::move(stop));
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace pelmora::platform

namespace pelmora::platform {

// Windows keeps no per-process limit on open sockets.
std::optional<uint64_t> RaiseOpenFileLimit() { return std::nullopt; }

}  // namespace pelmora::platform
