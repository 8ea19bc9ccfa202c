// Voting stations and the backup copy of the file.
#include "db/db.h"
#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {

using db::Statement;

std::vector<Station> Store::ListStations() {
  db::Conn conn = db_->Lock();
  std::vector<Station> stations;
  Statement rows = conn.Prepare(
      "SELECT ip,label,enabled,COALESCE(pairing,'') FROM stations ORDER BY created_at");
  Statement::Step step;
  while ((step = rows.Next()) == Statement::Step::kRow) {
    stations.push_back({rows.Text(0), rows.Text(1), rows.Int(2) == 1, rows.Text(3)});
  }
  if (step == Statement::Step::kError) return {};
  return stations;
}

std::optional<Station> Store::EnabledStation(const std::string& ip) {
  db::Conn conn = db_->Lock();
  Statement row =
      conn.Prepare("SELECT ip,label,COALESCE(pairing,'') FROM stations WHERE ip=? AND enabled=1");
  row.BindAll(ip);
  if (row.Next() != Statement::Step::kRow) return std::nullopt;
  return Station{row.Text(0), row.Text(1), true, row.Text(2)};
}

Status Store::EnableStation(const std::string& ip, const std::string& label) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  // The upsert keeps the first registration time, and so the station's place
  // in the list.
  Statement upsert = conn.Prepare(
      "INSERT INTO stations(ip,label,enabled,created_at) VALUES(?,?,1,?) "
      "ON CONFLICT(ip) DO UPDATE SET label=excluded.label, enabled=1");
  return upsert.BindAll(ip, label, now()).Run();
}

Status Store::RemoveStation(const std::string& ip) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  Statement remove = conn.Prepare("DELETE FROM stations WHERE ip=?");
  return remove.BindAll(ip).Run();
}

Status Store::PairStation(const std::string& ip, const std::string& digest) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  // Only an unpaired station takes a booth: two booths that ask at once
  // cannot both become its booth.
  Statement pair =
      conn.Prepare("UPDATE stations SET pairing=? WHERE ip=? AND enabled=1 AND pairing IS NULL");
  return pair.BindAll(digest, ip).Run();
}

Status Store::ForgetPairing(const std::string& ip) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  Statement forget = conn.Prepare("UPDATE stations SET pairing=NULL WHERE ip=?");
  return forget.BindAll(ip).Run();
}

Status Store::Backup(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    db::Conn conn = db_->Lock();
    // The log is emptied first, so that nothing older lingers beside the
    // file; without waiting for another copy's reader, under the lock that
    // votes wait for (what stays is emptied by the next checkpoint).
    (void)conn.CheckpointLogWithoutWaiting();
    last_checkpoint_ = std::chrono::steady_clock::now();
  }
  // Every write commits whole under the store's mutex, so a snapshot of the
  // last commit holds no ballot half written; reading it on a connection of
  // its own keeps votes from waiting for the copy, which VACUUM INTO writes
  // in key order.
  return db_->CopyTo(path);
}

std::optional<bool> Store::VotingOpenIn(const std::string& path) {
  Result<std::shared_ptr<db::Database>> copy = db::OpenReadOnly(path);
  if (!copy.ok()) return std::nullopt;
  db::Conn conn = copy.value()->Lock();
  Statement open = conn.Prepare(
      "SELECT open FROM elections WHERE id=(SELECT CAST(v AS INTEGER) FROM meta "
      "WHERE k='active_election_id')");
  if (open.Next() != Statement::Step::kRow) return std::nullopt;
  return open.Int(0) != 0;
}

std::optional<bool> Store::RehearsalIn(const std::string& path) {
  Result<std::shared_ptr<db::Database>> copy = db::OpenReadOnly(path);
  if (!copy.ok()) return std::nullopt;
  db::Conn conn = copy.value()->Lock();
  {
    Statement table =
        conn.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='rehearsals'");
    if (table.Next() != Statement::Step::kRow) return std::nullopt;
    if (table.Int(0) == 0) return false;
  }
  Statement rows = conn.Prepare("SELECT COUNT(*) FROM rehearsals");
  if (rows.Next() != Statement::Step::kRow) return std::nullopt;
  return rows.Int(0) > 0;
}

std::optional<std::map<int64_t, int64_t>> Store::BallotsIn(const std::string& path) {
  Result<std::shared_ptr<db::Database>> copy = db::OpenReadOnly(path);
  if (!copy.ok()) return std::nullopt;
  db::Conn conn = copy.value()->Lock();
  Statement rows = conn.Prepare("SELECT election_id,COUNT(*) FROM votes GROUP BY election_id");
  std::map<int64_t, int64_t> ballots;
  Statement::Step step;
  while ((step = rows.Next()) == Statement::Step::kRow) ballots[rows.Int(0)] = rows.Int(1);
  if (step == Statement::Step::kError) return std::nullopt;
  return ballots;
}

}  // namespace pelmora::store
