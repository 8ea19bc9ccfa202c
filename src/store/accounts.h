// The records of the people who may sign in: the accounts table and the
// administrator's recovery data in meta. The one place that knows their SQL;
// every decision about accounts (hashing, roles, sessions) belongs to the
// account manager, which alone uses this.
//
// Thread safety: as the database connection; each call holds it once, for
// its own statements only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "db/db.h"

namespace pelmora::store {

// A salt and a hash, both as hexadecimal text.
struct StoredSecret {
  std::string salt;
  std::string hash;
};

struct AccountRecord {
  StoredSecret secret;
  std::string role;
};

struct AccountName {
  std::string user;
  std::string role;
};

class AccountRecords {
 public:
  explicit AccountRecords(std::shared_ptr<db::Database> database);

  // How many accounts have this role, or this user name.
  Result<int64_t> CountWithRole(const std::string& role);
  Result<int64_t> CountNamed(const std::string& user);
  // The account of `user`; nothing when there is none or it cannot be read.
  std::optional<AccountRecord> Find(const std::string& user);
  // The recovery code's salt and hash; nothing when either is missing.
  std::optional<StoredSecret> RecoverySecret();
  // The administrator's account and the recovery data, in one transaction.
  Status InsertAdmin(const std::string& user, const StoredSecret& account, const std::string& role,
                     const StoredSecret& recovery);
  Status Insert(const std::string& user, const StoredSecret& account, const std::string& role);
  // Every account whose role is not `role`, by user name; nothing on failure.
  std::optional<std::vector<AccountName>> ListWithoutRole(const std::string& role);
  // Deletes `user` unless its role is `role`; whether an account went.
  Result<bool> DeleteUnlessRole(const std::string& user, const std::string& role);
  // Replaces the salt and hash of every account with `role`.
  Status ReplaceSecretOfRole(const std::string& role, const StoredSecret& secret);

 private:
  std::shared_ptr<db::Database> db_;
};

}  // namespace pelmora::store
