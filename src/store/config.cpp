// Configuration writes: title and positions, courses, roll. Each replaces
// the whole of what it covers in one transaction, and only while the
// active election is closed and holds no ballot.
#include <functional>

#include "election/election.h"
#include "store/internal.h"
#include "store/store.h"

namespace pelmora::store {
namespace {

using db::Statement;

// The prologue and epilogue shared by every configuration write: find or
// create the active election, refuse a locked one, and run `write` inside
// one transaction that commits only when every statement succeeded.
Status writeConfiguration(db::Conn& conn, const std::function<Status(db::Conn&, int64_t)>& write) {
  Result<int64_t> active = ensureActive(conn);
  if (!active.ok()) return active.status();
  int64_t election_id = active.value();
  if (Status locked = configLocked(conn, election_id); !locked.ok()) return locked;
  db::Transaction transaction(conn);
  if (!transaction.status().ok()) return transaction.status();
  if (Status status = write(conn, election_id); !status.ok()) return status;
  if (Status status = forgetOpeningRecord(conn, election_id); !status.ok()) return status;
  return transaction.Commit();
}

Status insertPosition(db::Conn& conn, int64_t election_id, const election::Position& position,
                      int64_t ord) {
  std::string scope = election::scopeOf(position.Scope);
  if (Status status =
          run(conn, "INSERT INTO positions(id,election_id,name,scope,ord) VALUES(?,?,?,?,?)",
              position.ID, election_id, position.Name, scope, ord);
      !status.ok()) {
    return status;
  }
  for (size_t k = 0; k < position.Candidates.size(); ++k) {
    const election::Candidate& candidate = position.Candidates[k];
    if (Status status = run(conn,
                            "INSERT INTO candidates(id,position_id,name,grade,course,photo,ord) "
                            "VALUES(?,?,?,?,?,?,?)",
                            candidate.ID, position.ID, candidate.Name, candidate.Grade,
                            candidate.Course, candidate.Photo, static_cast<int64_t>(k));
        !status.ok()) {
      return status;
    }
  }
  return Status::Ok();
}

Status replaceBasics(db::Conn& conn, int64_t election_id, const std::string& title,
                     const std::vector<election::Position>& positions, bool check_in) {
  // No vote to clear: configLocked refused an election that holds one.
  for (const char* sql :
       {"UPDATE students SET has_voted=0, cast_digest=NULL WHERE election_id=?",
        "DELETE FROM candidates WHERE position_id IN (SELECT id FROM positions WHERE "
        "election_id=?)",
        "DELETE FROM positions WHERE election_id=?"}) {
    if (Status status = run(conn, sql, election_id); !status.ok()) return status;
  }
  if (Status status = run(conn,
                          "UPDATE elections SET title=?, check_in=?, open=0, opened_at=NULL, "
                          "closed_at=NULL WHERE id=?",
                          title, static_cast<int64_t>(check_in ? 1 : 0), election_id);
      !status.ok()) {
    return status;
  }
  for (size_t j = 0; j < positions.size(); ++j) {
    if (Status status = insertPosition(conn, election_id, positions[j], static_cast<int64_t>(j));
        !status.ok()) {
      return status;
    }
  }
  return Status::Ok();
}

Status replaceCourses(db::Conn& conn, int64_t election_id,
                      const std::vector<election::Course>& courses) {
  if (Status status = run(conn, "DELETE FROM courses WHERE election_id=?", election_id);
      !status.ok()) {
    return status;
  }
  for (size_t i = 0; i < courses.size(); ++i) {
    if (Status status =
            run(conn, "INSERT INTO courses(election_id,grade,name,ord) VALUES(?,?,?,?)",
                election_id, courses[i].Grade, courses[i].Name, static_cast<int64_t>(i));
        !status.ok()) {
      return status;
    }
  }
  return Status::Ok();
}

Status replaceRoll(db::Conn& conn, int64_t election_id,
                   const std::vector<election::Student>& students) {
  if (Status status = run(conn, "DELETE FROM students WHERE election_id=?", election_id);
      !status.ok()) {
    return status;
  }
  for (size_t j = 0; j < students.size(); ++j) {
    const election::Student& student = students[j];
    if (Status status = run(conn,
                            "INSERT INTO students(election_id,id,grade,course,name,has_voted,ord) "
                            "VALUES(?,?,?,?,?,0,?)",
                            election_id, student.ID, student.Grade, student.Course, student.Name,
                            static_cast<int64_t>(j));
        !status.ok()) {
      return status;
    }
  }
  return run(conn, "UPDATE elections SET roll_imported_at=? WHERE id=?", now(), election_id);
}

}  // namespace

Status Store::SetBasics(const std::string& title, const std::vector<election::Position>& positions,
                        bool check_in) {
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  ++config_generation_;  // the write may create and activate an election
  db::Conn conn = db_->Lock();
  return writeConfiguration(conn, [&](db::Conn& c, int64_t election_id) {
    return replaceBasics(c, election_id, title, positions, check_in);
  });
}

Status Store::SetCourses(const std::vector<election::Course>& courses) {
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  ++config_generation_;  // the write may create and activate an election
  db::Conn conn = db_->Lock();
  return writeConfiguration(conn, [&](db::Conn& c, int64_t election_id) {
    return replaceCourses(c, election_id, courses);
  });
}

Status Store::ImportRoll(const std::vector<election::Student>& students) {
  // Normalising touches no shared state, so it runs before the lock.
  std::vector<election::Student> roll = election::NormalizeRoll(students);
  std::lock_guard<std::mutex> lock(mu_);
  WriteNote note(data_generation_);
  ++config_generation_;  // the write may create and activate an election
  db::Conn conn = db_->Lock();
  return writeConfiguration(
      conn, [&](db::Conn& c, int64_t election_id) { return replaceRoll(c, election_id, roll); });
}

}  // namespace pelmora::store
