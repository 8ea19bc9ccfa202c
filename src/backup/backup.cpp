#include "backup/backup.h"

#include <algorithm>
#include <regex>
#include <vector>

#include "platform/platform.h"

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

Status statusOf(const std::error_code& error) {
  return error ? Status::Error(error.message()) : Status::Ok();
}

// Whole megabytes, rounded down (`up` false) or up: the room left is never
// overstated, nor the room needed understated.
uint64_t megabytes(uint64_t bytes, bool up) { return (bytes + (up ? (1 << 20) - 1 : 0)) >> 20; }

// Whether a new copy that holds `newest` replaces an older one that holds
// `older`, made while voting was `older_open`: the new one holds every
// ballot of the older one, and the two differ by part of an opening.
bool replaces(const Ballots& newest, const Ballots& older, bool older_open) {
  bool part_of_an_opening = older_open;
  for (const auto& [election, count] : older) {
    auto found = newest.find(election);
    const int64_t now = found == newest.end() ? 0 : found->second;
    if (now < count) return false;
    if (now > count) part_of_an_opening = true;
  }
  return part_of_an_opening;
}

constexpr std::string_view kPartial = ".parcial";

// A copy cut short: written under this name until it was whole.
bool isPartialCopyName(const std::string& name) {
  return name.ends_with(kPartial) && isCopyName(name.substr(0, name.size() - kPartial.size()));
}

void removePartialCopies(const fs::path& folder) {
  std::vector<fs::path> partial;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (isPartialCopyName(entry.path().filename().string())) partial.push_back(entry.path());
  }
  for (const fs::path& path : partial) fs::remove(path, error);
}

}  // namespace

std::optional<fs::space_info> DiskSpace(const fs::path& folder) {
  std::error_code error;
  fs::space_info info = fs::space(folder, error);
  if (error) return std::nullopt;
  return info;
}

uint64_t SpareRoom(uint64_t capacity) {
  constexpr uint64_t kSpare = 50ULL << 20;
  return std::min(kSpare, capacity / 20);
}

std::string CopyName(const std::string& local_time) {
  // "2026-08-15T09:30:00-05:00" gives "pelmora-2026-08-15-093000.db".
  std::string date = local_time.substr(0, 10);
  std::string clock =
      local_time.substr(11, 2) + local_time.substr(14, 2) + local_time.substr(17, 2);
  return "pelmora-" + date + "-" + clock + ".db";
}

AutoBackup::AutoBackup(Options options) : options_(std::move(options)) {
  // Nothing is being copied yet: what an earlier run left half written goes.
  removePartialCopies(options_.folder);
  std::error_code error;
  close_requested_ = fs::exists(options_.folder / kCloseCopyDue, error);
}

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
    std::lock_guard<std::mutex> due(due_mu_);
    noteCloseCopyDue();
    std::lock_guard<std::mutex> lock(mu_);
    close_requested_ = true;
    ++closes_;
  }
  wake_.notify_all();
}

void AutoBackup::noteCloseCopyDue() {
  // A failure only loses the copy at the next start, should this run end
  // before making it.
  std::error_code error;
  fs::create_directories(options_.folder, error);
  const fs::path note = options_.folder / kCloseCopyDue;
  if (fs::exists(note, error)) return;
  if (platform::CreateNewFile(note)) return;
  (void)platform::FlushFolder(options_.folder);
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
  bool closing = false;
  uint64_t closes_served = 0;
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
    closing = close_requested_;
    closes_served = closes_;
    close_requested_ = false;
    // Ballots cast from here on may miss this copy: they start the next period.
    pending_since_.reset();
  }
  Outcome outcome = makeCopy(now);
  bool made = outcome.status.ok() && !outcome.skipped;
  if (made) deleteReplacedCopies(outcome.copy.Name);
  if (made && closing) {
    std::lock_guard<std::mutex> due(due_mu_);
    std::lock_guard<std::mutex> lock(mu_);
    std::error_code error;
    if (closes_ == closes_served) fs::remove(options_.folder / kCloseCopyDue, error);
  }
  std::lock_guard<std::mutex> lock(mu_);
  copying_ = false;
  copy_done_.notify_all();
  if (made) {
    last_ = std::move(outcome.copy);
    error_.reset();
    skipped_.reset();
  } else if (outcome.skipped) {
    skipped_ = std::move(outcome.skipped);
    // Tried again a period later: room may have been freed by then.
    if (!pending_since_) pending_since_ = now;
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
  if (error) return {Status::Error(failed + error.message()), {}, std::nullopt};
  if (std::optional<std::string> no_room = noRoomFor()) return {Status::Ok(), {}, no_room};
  std::string time = platform::LocalTimeText(Clock::to_time_t(when));
  fs::path path = freeCopyPath(options_.folder, time);
  // Written under another name first, so that a copy cut short (a full disk,
  // the program closed) never stands under a copy's name.
  fs::path partial = path;
  partial += ".parcial";
  fs::remove(partial, error);
  Status status = options_.copy(partial.string());
  // The copy's bytes reach the disk before its name does, and its name
  // before any older copy goes.
  if (status.ok()) status = statusOf(platform::FlushFile(partial));
  if (status.ok()) {
    fs::rename(partial, path, error);
    status = statusOf(error);
  }
  if (status.ok()) status = statusOf(platform::FlushFolder(options_.folder));
  if (!status.ok()) {
    fs::remove(partial, error);
    return {Status::Error(failed + status.message()), {}, std::nullopt};
  }
  auto size = fs::file_size(path, error);
  return {Status::Ok(),
          Copy{path.filename().string(), time, error ? 0 : static_cast<int64_t>(size)},
          std::nullopt};
}

void AutoBackup::deleteReplacedCopies(const std::string& newest) {
  if (!options_.voting_open_in || !options_.ballots_in) return;
  std::optional<Ballots> held = options_.ballots_in((options_.folder / newest).string());
  if (!held) return;  // what it replaces cannot be told
  deleteCopiesWhere(
      [&](const std::string& path) -> std::optional<bool> {
        std::optional<bool> open = options_.voting_open_in(path);
        std::optional<Ballots> older = options_.ballots_in(path);
        if (!open || !older) return std::nullopt;
        return replaces(*held, *older, *open);
      },
      newest);
}

std::vector<std::string> AutoBackup::deleteCopiesWhere(
    const std::function<std::optional<bool>(const std::string& path)>& doomed,
    const std::string& except) {
  std::vector<fs::path> doomed_copies;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(options_.folder, error)) {
    std::string name = entry.path().filename().string();
    if (name == except || !isCopyName(name)) continue;
    if (doomed(entry.path().string()) == true) doomed_copies.push_back(entry.path());
  }
  std::vector<std::string> names;
  if (error || doomed_copies.empty()) return names;
  for (const fs::path& path : doomed_copies) {
    // A copy of an older program may have its log files beside it.
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(fs::path(path) += suffix, error);
    fs::remove(path, error);
    names.push_back(path.filename().string());
  }
  // Else a power cut could bring a deleted copy back beside the new one.
  (void)platform::FlushFolder(options_.folder);
  return names;
}

void AutoBackup::EraseWithRehearsalCopies(const std::function<bool()>& erase) {
  sweepRehearsalCopies(erase);
}

void AutoBackup::DeleteRehearsalCopies() { sweepRehearsalCopies(nullptr); }

void AutoBackup::sweepRehearsalCopies(const std::function<bool()>& erase) {
  {
    std::unique_lock<std::mutex> lock(mu_);
    copy_done_.wait(lock, [this] { return !copying_; });
    copying_ = true;  // no copy starts until the folder is swept
  }
  const bool erased = !erase || erase();
  std::vector<std::string> deleted;
  if (erased) {
    if (options_.rehearsal_in) deleted = deleteCopiesWhere(options_.rehearsal_in, "");
    // A copy cut short (by a power cut) may hold the rehearsal's ballots.
    removePartialCopies(options_.folder);
  }
  std::lock_guard<std::mutex> lock(mu_);
  copying_ = false;
  copy_done_.notify_all();
  if (!erased) return;
  if (erase) {
    // Its ballots and its close are gone: no copy is due for them.
    pending_since_.reset();
    close_requested_ = false;
  }
  if (last_ && std::find(deleted.begin(), deleted.end(), last_->Name) != deleted.end()) {
    last_.reset();
  }
}

std::optional<std::string> AutoBackup::noRoomFor() const {
  if (!options_.copy_size || !options_.disk_space) return std::nullopt;
  std::optional<uint64_t> size = options_.copy_size();
  std::optional<fs::space_info> disk = options_.disk_space(options_.folder);
  if (!size || !disk) return std::nullopt;
  // Ballots need the disk more than a copy does.
  uint64_t needed = *size + SpareRoom(disk->capacity);
  if (disk->available >= needed) return std::nullopt;
  return "no cabe en el disco: quedan " + std::to_string(megabytes(disk->available, false)) +
         " MB libres y se necesitan " + std::to_string(megabytes(needed, true)) +
         " MB (la copia y un margen para seguir votando)";
}

State AutoBackup::Current() const {
  std::lock_guard<std::mutex> lock(mu_);
  return State{options_.folder.string(), last_, error_, skipped_};
}

}  // namespace pelmora::backup
