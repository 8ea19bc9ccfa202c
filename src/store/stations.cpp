// Voting stations and the backup copy of the file.
#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {

using db::Statement;

std::vector<Station> Store::ListStations() {
  db::Conn conn = db_->Lock();
  std::vector<Station> stations;
  Statement rows = conn.Prepare("SELECT ip,label,enabled FROM stations ORDER BY created_at");
  Statement::Step step;
  while ((step = rows.Next()) == Statement::Step::kRow) {
    stations.push_back({rows.Text(0), rows.Text(1), rows.Int(2) == 1});
  }
  if (step == Statement::Step::kError) return {};
  return stations;
}

bool Store::IsStation(const std::string& ip) {
  db::Conn conn = db_->Lock();
  Statement count = conn.Prepare("SELECT COUNT(*) FROM stations WHERE ip=? AND enabled=1");
  count.BindAll(ip);
  return count.Next() == Statement::Step::kRow && count.Int(0) > 0;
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

Status Store::Backup(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  // The copy is written in key order from the file as it stands now; the log
  // is emptied first, so that nothing older lingers beside the file either.
  if (Status status = checkpointLog(conn); !status.ok()) return status;
  last_checkpoint_ = std::chrono::steady_clock::now();
  Statement vacuum = conn.Prepare("VACUUM INTO ?");
  return vacuum.BindAll(path).Run();
}

}  // namespace pelmora::store
