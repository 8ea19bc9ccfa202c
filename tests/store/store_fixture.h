// A store on a real database file in a fresh temporary folder, with a few
// helpers to read and change the file behind the store's back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "election/election.h"
#include "store/store.h"

namespace pelmora::store::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelmora-store-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() { Reopen(); }

  // Drops the store and the connection, then opens the file again.
  void Reopen() {
    store_.reset();
    db_.reset();
    auto opened = db::Open(folder_.File("pelmora.db"));
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    db_ = opened.value();
    store_ = std::make_unique<Store>(db_);
  }

  Store& store() { return *store_; }

  // Runs fixed SQL on the file directly.
  void Exec(const char* sql) {
    db::Conn conn = db_->Lock();
    Status status = conn.Exec(sql);
    ASSERT_TRUE(status.ok()) << status.message();
  }

  // The first column of the first row as text ("" when there is none or NULL).
  std::string Text(const std::string& sql) {
    db::Conn conn = db_->Lock();
    db::Statement statement = conn.Prepare(sql);
    return statement.Next() == db::Statement::Step::kRow ? statement.Text(0) : "";
  }
  int64_t Int(const std::string& sql) {
    std::vector<int64_t> values = Ints(sql);
    return values.empty() ? 0 : values.front();
  }
  std::vector<int64_t> Ints(const std::string& sql) {
    db::Conn conn = db_->Lock();
    db::Statement statement = conn.Prepare(sql);
    std::vector<int64_t> values;
    while (statement.Next() == db::Statement::Step::kRow) values.push_back(statement.Int(0));
    return values;
  }

  // An election titled "Personero" with two positions: "p1" for the whole
  // school (candidates "a1", "a2") and "p2" by grade ("g10" of grade 10,
  // "g11" of grade 11); a roll of three students; voting open when asked.
  void SetUpElection(bool open) {
    std::vector<election::Position> positions = {
        {"p1", "Personero", "all", {{"a1", "Ana", "", "", ""}, {"a2", "Beto", "", "", ""}}},
        {"p2",
         "Representante",
         "grade",
         {{"g10", "Carla", "10", "A", ""}, {"g11", "Dario", "11", "B", ""}}},
    };
    ASSERT_TRUE(store().SetBasics("Personero", positions).ok());
    ASSERT_TRUE(store()
                    .ImportRoll({{"", "10", "A", "Eva", false},
                                 {"", "10", "A", "Fabio", false},
                                 {"", "11", "B", "Gina", false}})
                    .ok());
    if (open) {
      ASSERT_TRUE(store().SetOpen(true).ok());
    }
  }
  static std::string Eva() { return election::StudentID("10", "A", "Eva"); }
  static std::string Fabio() { return election::StudentID("10", "A", "Fabio"); }
  static std::string Gina() { return election::StudentID("11", "B", "Gina"); }

  int64_t Ballots() { return Int("SELECT COUNT(*) FROM votes"); }
  int64_t Marks() { return Int("SELECT COUNT(*) FROM students WHERE has_voted=1"); }

  TempFolder folder_;
  std::shared_ptr<db::Database> db_;
  std::unique_ptr<Store> store_;
};

}  // namespace pelmora::store::testing
