// The accounts' records and the recovery data.
#include "store/accounts.h"

#include <utility>

namespace pelmora::store {
namespace {

using db::Statement;

// Takes a query that counts rows and has one text placeholder. An error leaves the switch and
// returns the statement's own status, so callers can tell a failed count from a count of zero.
Result<int64_t> countRows(db::Conn& conn, const char* sql, const std::string& value) {
  Statement statement = conn.Prepare(sql);
  statement.Bind(1, value);
  switch (statement.Next()) {
    case Statement::Step::kRow:
      return statement.Int(0);
    case Statement::Step::kDone:
      return int64_t{0};
    case Statement::Step::kError:
      break;
  }
  return statement.status();
}

// The single text value a meta query returns; nothing when absent or unreadable.
std::optional<std::string> readMetaValue(db::Conn& conn, const char* sql) {
  Statement statement = conn.Prepare(sql);
  // No row, a failed step and a NULL value all end here, so the caller gets either real text or
  // nothing.
  if (statement.Next() != Statement::Step::kRow || statement.IsNull(0)) return std::nullopt;
  return statement.Text(0);
}

}  // namespace

AccountRecords::AccountRecords(std::shared_ptr<db::Database> database) : db_(std::move(database)) {}

Result<int64_t> AccountRecords::CountWithRole(const std::string& role) {
  db::Conn conn = db_->Lock();
  return countRows(conn, "SELECT COUNT(*) FROM accounts WHERE role=?", role);
}

Result<int64_t> AccountRecords::CountNamed(const std::string& user) {
  db::Conn conn = db_->Lock();
  return countRows(conn, "SELECT COUNT(*) FROM accounts WHERE user=?", user);
}

std::optional<AccountRecord> AccountRecords::Find(const std::string& user) {
  db::Conn conn = db_->Lock();
  Statement statement = conn.Prepare("SELECT salt,hash,role FROM accounts WHERE user=?");
  statement.Bind(1, user);
  if (statement.Next() != Statement::Step::kRow) return std::nullopt;
  // A NULL in any of the three columns counts as no account, so callers never receive a record
  // with half a secret or no role.
  if (statement.IsNull(0) || statement.IsNull(1) || statement.IsNull(2)) return std::nullopt;
  return AccountRecord{{statement.Text(0), statement.Text(1)}, statement.Text(2)};
}

std::optional<StoredSecret> AccountRecords::RecoverySecret() {
  // Held across both reads. InsertAdmin holds it across its writes too, so the salt and the hash
  // returned here belong together.
  db::Conn conn = db_->Lock();
  std::optional<std::string> salt =
      readMetaValue(conn, "SELECT v FROM meta WHERE k='recovery_salt'");
  if (!salt) return std::nullopt;
  std::optional<std::string> hash =
      readMetaValue(conn, "SELECT v FROM meta WHERE k='recovery_hash'");
  if (!hash) return std::nullopt;
  return StoredSecret{std::move(*salt), std::move(*hash)};
}

Status AccountRecords::InsertAdmin(const std::string& user, const StoredSecret& account,
                                   const std::string& role, const StoredSecret& recovery) {
  db::Conn conn = db_->Lock();
  // Declared after the connection and therefore destroyed before it, while the connection is still
  // held. Every early return below leaves without reaching Commit.
  db::Transaction transaction(conn);
  if (!transaction.status().ok()) return transaction.status();
  Status status = conn.Prepare("INSERT INTO accounts(user,salt,hash,role) VALUES(?,?,?,?)")
                      .BindAll(user, account.salt, account.hash, role)
                      .Run();
  if (!status.ok()) return status;
  // Recovery data already present is overwritten, while the account above goes in with a plain
  // INSERT. The replacement relies on k being unique in meta.
  status = conn.Prepare("INSERT OR REPLACE INTO meta(k,v) VALUES('recovery_salt',?)")
               .BindAll(recovery.salt)
               .Run();
  if (!status.ok()) return status;
  status = conn.Prepare("INSERT OR REPLACE INTO meta(k,v) VALUES('recovery_hash',?)")
               .BindAll(recovery.hash)
               .Run();
  if (!status.ok()) return status;
  return transaction.Commit();
}

Status AccountRecords::Insert(const std::string& user, const StoredSecret& account,
                              const std::string& role) {
  db::Conn conn = db_->Lock();
  return conn.Prepare("INSERT INTO accounts(user,salt,hash,role) VALUES(?,?,?,?)")
      .BindAll(user, account.salt, account.hash, role)
      .Run();
}

std::optional<std::vector<AccountName>> AccountRecords::ListWithoutRole(const std::string& role) {
  db::Conn conn = db_->Lock();
  Statement statement = conn.Prepare("SELECT user, role FROM accounts WHERE role<>? ORDER BY user");
  statement.Bind(1, role);
  std::vector<AccountName> names;
  Statement::Step step;
  while ((step = statement.Next()) == Statement::Step::kRow) {
    // A NULL role already fails role<>? in SQL, so in practice this skips rows whose user name is
    // NULL.
    if (statement.IsNull(0) || statement.IsNull(1)) continue;
    names.push_back(AccountName{statement.Text(0), statement.Text(1)});
  }
  // The loop ends on an error as well as on the last row. An error drops the names gathered so far
  // instead of passing off a partial list as whole; no matching account gives an empty list.
  if (step == Statement::Step::kError) return std::nullopt;
  return names;
}

// The role test is part of the DELETE itself, so no separate lookup is needed. False means either
// that no such user exists or that the user has the protected role.
Result<bool> AccountRecords::DeleteUnlessRole(const std::string& user, const std::string& role) {
  db::Conn conn = db_->Lock();
  Status status =
      conn.Prepare("DELETE FROM accounts WHERE user=? AND role<>?").BindAll(user, role).Run();
  if (!status.ok()) return status;
  // Read while the connection is still held, so the count is that of this DELETE and not of
  // another caller's statement.
  return conn.Changes() > 0;
}

// An UPDATE that matches no row is not an error in SQL, so success does not show that an account
// with this role exists.
Status AccountRecords::ReplaceSecretOfRole(const std::string& role, const StoredSecret& secret) {
  db::Conn conn = db_->Lock();
  return conn.Prepare("UPDATE accounts SET salt=?, hash=? WHERE role=?")
      .BindAll(secret.salt, secret.hash, role)
      .Run();
}

}  // namespace pelmora::store
