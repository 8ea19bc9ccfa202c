// Automatic copies of the database while voting runs, into a folder beside
// the database file: one after every period in which a ballot was cast, and
// one at every close.
//
// No copy keeps the order of casting, but two copies side by side would: the
// students marked between them and the ballots that appeared between them
// are the same few people. So the folder never keeps two copies that differ
// by part of an opening. A new copy, once on the disk, replaces every older
// copy made while voting was open, and every older copy in which some
// election has ballots, but fewer than in the new one: a closing copy stays
// until the next opening of its election has a copy of its own, and any two
// copies left differ, for each election, by none of its ballots or by all of
// them. A copy that holds ballots the new one lacks (the file was put back
// from an older copy) is kept, as is one that cannot be read. A copy
// replaces others only once it is on the disk, so that a power cut never
// leaves the folder with none. A rehearsal's copies, made while it ran and
// at its close, are copies like any other until it is erased; then they go
// with it.
//
// A close asks for its copy on the disk too (an empty file, kCloseCopyDue,
// in the folder), so that a program ended before the copy was made (its
// window closed right after the close) makes it at its next start.
//
// Thread safety: every method may be called from any thread. BallotCast and
// VotingClosed only note what happened, under a lock held for a few
// instructions, so a vote never waits for a copy. Copies are made one at a
// time, by the worker thread (or by whoever calls RunDue), never two at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"

namespace pelmora::backup {

using Clock = std::chrono::system_clock;

// Ballots per election id, elections without any left out.
using Ballots = std::map<int64_t, int64_t>;

// The file in the folder that says a close's copy is still to be made. It
// holds nothing.
inline constexpr const char* kCloseCopyDue = "copia-del-cierre-pendiente";

// std::filesystem::space, without the exception.
std::optional<std::filesystem::space_info> DiskSpace(const std::filesystem::path& folder);

// The room that copies leave free on the disk, so that ballots can still be
// written after one: 50 MB, or 5 % of a smaller disk.
uint64_t SpareRoom(uint64_t capacity);

struct Options {
  // The folder of the copies; created when the first copy is made.
  std::filesystem::path folder;
  // Writes a consistent copy of the database to a path that does not exist.
  std::function<Status(const std::string& path)> copy;
  // Whether voting was open in a copy, and the ballots it holds; nothing
  // when it cannot be read.
  std::function<std::optional<bool>(const std::string& path)> voting_open_in;
  std::function<std::optional<Ballots>(const std::string& path)> ballots_in;
  // Whether a copy holds a rehearsal not yet erased; nothing when it cannot
  // be read (such a copy is kept).
  std::function<std::optional<bool>(const std::string& path)> rehearsal_in;
  // The bytes a copy may take at most (the database and its log); nothing
  // when unknown, and then no copy is skipped for want of room.
  std::function<std::optional<uint64_t>()> copy_size;
  // The size of the disk that holds `folder` and the room left on it;
  // nothing when the system cannot tell.
  std::function<std::optional<std::filesystem::space_info>(const std::filesystem::path& folder)>
      disk_space = DiskSpace;
  std::function<Clock::time_point()> clock = Clock::now;
  std::chrono::seconds period = std::chrono::minutes(5);
};

struct Copy {
  std::string Name;  // file name inside the folder
  std::string Time;  // local time of the copy, RFC 3339
  int64_t Size = 0;  // bytes
};

struct State {
  std::string Folder;                // full path
  std::optional<Copy> Last;          // the newest copy made by this run
  std::optional<std::string> Error;  // why the last attempt failed, until one succeeds
  // Why the last copy due was not made (it would not fit on the disk), until
  // one is made.
  std::optional<std::string> Skipped;
};

// "pelmora-AAAA-MM-DD-HHMMSS.db" for a local RFC 3339 time.
std::string CopyName(const std::string& local_time);

class AutoBackup {
 public:
  // Finds a close's copy still due from an earlier run, and clears away any
  // copy that run cut short.
  explicit AutoBackup(Options options);
  AutoBackup(const AutoBackup&) = delete;
  AutoBackup& operator=(const AutoBackup&) = delete;
  ~AutoBackup();  // stops the worker, letting a copy in progress finish

  // A ballot was stored: a copy falls due one period later.
  void BallotCast();
  // Voting was closed: a copy falls due at once, and is noted on the disk.
  void VotingClosed();

  // Makes the copy that is due by the clock, if any, and then deletes the
  // copies it replaces.
  void RunDue();
  // Starts a worker that runs RunDue every second, and at once after a close.
  void Start();

  // Runs `erase`, the erasure of a rehearsal, while no copy is being made,
  // so that none is written from the file as it was before; when it reports
  // success, deletes every copy that holds a rehearsal (rehearsal_in), with
  // any copy cut short, and forgets the copy that was due for its ballots.
  void EraseWithRehearsalCopies(const std::function<bool()>& erase);
  // The same sweep without an erasure, for a start that finds no rehearsal
  // in the file (one erased just before the program stopped may have left
  // copies behind): a copy that was due, a close's among them, stays due.
  void DeleteRehearsalCopies();

  State Current() const;

 private:
  struct Outcome {
    Status status;
    Copy copy;
    // Set, with status ok, when no copy was made because it would not fit.
    std::optional<std::string> skipped;
  };
  // Why a copy must not be made now for want of room; nothing when it fits.
  std::optional<std::string> noRoomFor() const;
  Outcome makeCopy(Clock::time_point when);
  // Deletes the copies that the copy `newest` replaces.
  void deleteReplacedCopies(const std::string& newest);
  // The copy of a close is due, on the disk. REQUIRES: due_mu_ is held.
  void noteCloseCopyDue();
  // EraseWithRehearsalCopies, or with no `erase` DeleteRehearsalCopies.
  void sweepRehearsalCopies(const std::function<bool()>& erase);
  // Deletes every copy but `except` for which `doomed` says true, and gives
  // their names.
  std::vector<std::string> deleteCopiesWhere(
      const std::function<std::optional<bool>(const std::string& path)>& doomed,
      const std::string& except);

  const Options options_;
  // Taken before mu_, for the file kCloseCopyDue: so that the copy of one
  // close never removes the note of a later close.
  std::mutex due_mu_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable copy_done_;  // copying_ turned false
  // The first ballot not yet in a copy; a copy falls due a period after it.
  std::optional<Clock::time_point> pending_since_;  // GUARDED_BY(mu_)
  bool close_requested_ = false;                    // GUARDED_BY(mu_)
  uint64_t closes_ = 0;                             // GUARDED_BY(mu_); VotingClosed calls
  bool copying_ = false;                            // GUARDED_BY(mu_)
  bool stopping_ = false;                           // GUARDED_BY(mu_)
  std::optional<Copy> last_;                        // GUARDED_BY(mu_)
  std::optional<std::string> error_;                // GUARDED_BY(mu_)
  std::optional<std::string> skipped_;              // GUARDED_BY(mu_)
  std::thread worker_;
};

}  // namespace pelmora::backup
