// The program's own settings, kept in meta beside the elections: they belong
// to the school, not to any one election, so no seal covers them.
#include "db/db.h"
#include "store/store.h"

namespace pelmora::store {

using db::Statement;

Result<std::string> Store::InstitutionName() {
  db::Conn conn = db_->Lock();
  Statement read = conn.Prepare("SELECT v FROM meta WHERE k='institution_name'");
  switch (read.Next()) {
    case Statement::Step::kRow:
      return read.IsNull(0) ? std::string() : read.Text(0);
    case Statement::Step::kDone:
      return std::string();
    case Statement::Step::kError:
      break;
  }
  return read.status();
}

Status Store::SetInstitutionName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Conn conn = db_->Lock();
  Statement write = conn.Prepare("INSERT OR REPLACE INTO meta(k,v) VALUES('institution_name',?)");
  return write.BindAll(name).Run();
}

}  // namespace pelmora::store
