#include "backup/backup.h"

#include <algorithm>
#include <regex>
#include <vector>

#include "store/store.h"

namespace pelmora::backup {
namespace {

namespace fs = std::filesystem;

constexpr auto kWorkerTick = std::chrono::seconds(1);

bool isCopyName(const std::string& name) {
  static const std::regex kPattern(R"(pelmora-\d{4}-\d{2}-\d{2}-\d{6}(-\d+)?\.db)");
  return std::regex_match(name, kPattern);
}

// A free name for a copy made at `local_time`: two copies in one second
// (a close right after a periodic copy) get "-2", "-3", ... after the time.
fs::path freeCopyPath(const fs::path& folder, const std::string& local_time) {
  std::string name = CopyName(local_time);
  fs::path path = folder / name;
  std::string stem = name.substr(0, name.size() - 3);
  for (int n = 2; fs::exists(path); ++n) path = folder / (stem + "-" + std::to_string(n) + ".db");
  return path;
}

// Orders copy names by time, and a copy's "-2", "-3", ... after it.
bool madeBefore(const std::string& a, const std::string& b) {
  constexpr size_t kTimeEnd = 25;  // "pelmora-AAAA-MM-DD-HHMMSS"
  auto sequence = [](const std::string& name) {
    return name[kTimeEnd] == '-' ? std::stoi(name.substr(kTimeEnd + 1)) : 1;
  };
  int order = a.compare(0, kTimeEnd, b, 0, kTimeEnd);
  return order != 0 ? order < 0 : sequence(a) < sequence(b);
}

}  // namespace

std::string CopyName(const std::string& local_time) {
  // "2026-08-15T09:30:00-05:00" gives "pelmora-2026-08-15-093000.db".
  std::string date = local_time.substr(0, 10);
  std::string clock =
      local_time.substr(11, 2) + local_time.substr(14, 2) + local_time.substr(17, 2);
  return "pelmora-" + date + "-" + clock + ".db";
}

AutoBackup::AutoBackup(Options options) : options_(std::move(options)) {}

AutoBackup::~AutoBackup() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void AutoBackup::BallotCast() {
  Clock::time_point now = options_.clock();
  std::lock_guard<std::mutex> lock(mu_);
  if (!pending_since_) pending_since_ = now;
}

void AutoBackup::VotingClosed() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    close_requested_ = true;
  }
  wake_.notify_all();
}

void AutoBackup::Start() {
  worker_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopping_) {
      wake_.wait_for(lock, kWorkerTick);
      if (stopping_) break;
      lock.unlock();
      RunDue();
      lock.lock();
    }
  });
}

void AutoBackup::RunDue() {
  Clock::time_point now = options_.clock();
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (copying_) return;
    bool due = close_requested_;
    if (pending_since_) {
      if (now < *pending_since_) pending_since_ = now;  // the clock was set back
      if (now - *pending_since_ >= options_.period) due = true;
    }
    if (!due) return;
    copying_ = true;
    close_requested_ = false;
    // Ballots cast from here on may miss this copy: they start the next period.
    pending_since_.reset();
  }
  Outcome outcome = makeCopy(now);
  if (outcome.status.ok()) deleteOldCopies();
  std::lock_guard<std::mutex> lock(mu_);
  copying_ = false;
  if (outcome.status.ok()) {
    last_ = std::move(outcome.copy);
    error_.reset();
  } else {
    error_ = outcome.status.message();
    // Tried again a period later, whether or not more ballots come.
    if (!pending_since_) pending_since_ = now;
  }
}

AutoBackup::Outcome AutoBackup::makeCopy(Clock::time_point when) {
  const std::string failed = "no se pudo hacer el respaldo automático: ";
  std::error_code error;
  fs::create_directories(options_.folder, error);
  if (error) return {Status::Error(failed + error.message()), {}};
  std::string time = store::localTime(Clock::to_time_t(when));
  fs::path path = freeCopyPath(options_.folder, time);
  // Written under another name first, so that a copy cut short (a full disk,
  // the program closed) never stands under a copy's name.
  fs::path partial = path;
  partial += ".parcial";
  fs::remove(partial, error);
  Status status = options_.copy(partial.string());
  if (status.ok()) {
    fs::rename(partial, path, error);
    if (error) status = Status::Error(error.message());
  }
  if (!status.ok()) {
    fs::remove(partial, error);
    return {Status::Error(failed + status.message()), {}};
  }
  auto size = fs::file_size(path, error);
  return {Status::Ok(),
          Copy{path.filename().string(), time, error ? 0 : static_cast<int64_t>(size)}};
}

void AutoBackup::deleteOldCopies() {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(options_.folder, error)) {
    std::string name = entry.path().filename().string();
    if (isCopyName(name)) names.push_back(std::move(name));
  }
  if (error || names.size() <= options_.keep || !options_.voting_open_in) return;
  // Names carry the local time, so the newest sort last.
  std::sort(names.begin(), names.end(), madeBefore);
  names.resize(names.size() - options_.keep);
  for (const std::string& name : names) {
    fs::path path = options_.folder / name;
    // Only a copy known to be made while voting was open goes; one made at a
    // close, or that cannot be read, stays.
    if (options_.voting_open_in(path.string()) == true) fs::remove(path, error);
  }
}

State AutoBackup::Current() const {
  std::lock_guard<std::mutex> lock(mu_);
  return State{options_.folder.string(), last_, error_};
}

}  // namespace pelmora::backup
