// The persistent store: every read and write of elections, rolls, ballots
// and stations, all acting on the one active election.
//
// Thread safety: a Store is shared by every request thread. Its mutex is held
// for the whole of each operation that writes, and of Get, the partial loads
// and MarkAndVote; ListElections, Participation, PaperVoterIDs, GetPaper,
// Opening, ListStations, IsStation, EnabledStation and Backup run without it
// (Backup reads on a connection of its own). Each operation holds the
// connection once, from its first statement to its last. The mutex is never
// re-entered and never held while another lock of the program is taken (the
// connection's own lock is innermost).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "db/db.h"
#include "election/election.h"
#include "election/model.h"

namespace pelmora::store {

// The five named errors; compare with Status::Is.
extern const ErrorKind ErrNoElection;    // "no hay una elección creada"
extern const ErrorKind ErrConfigLocked;  // "la configuración está bloqueada: ..."
extern const ErrorKind ErrVotingClosed;  // "la votación está cerrada"
extern const ErrorKind ErrNotOnRoll;     // "el estudiante no está en la lista"
extern const ErrorKind ErrAlreadyVoted;  // "ese estudiante ya votó"
// Refusal of a ballot that names a position, or a candidate, that its
// election does not offer to this student: "la papeleta no corresponde a
// esta elección: revisa los cargos y candidatos".
extern const ErrorKind ErrInvalidBallot;
// Selecting another election while the active one is open: "Cierra la
// votación antes de cambiar de elección."
extern const ErrorKind ErrStillOpen;
// The active election has no opening record: "la votación aún no se ha abierto".
extern const ErrorKind ErrNotOpenedYet;
// A paper count while voting is open: "cierra la votación antes de guardar
// el conteo en papel".
extern const ErrorKind ErrPaperWhileOpen;
// A paper count that cannot be the election's; its message says why, naming
// the position and grade whose count differs from its paper voters.
extern const ErrorKind ErrPaperCountRefused;

// A rehearsal ("simulacro") runs voting before the first opening on the real
// configuration; its ballots and marks count for nothing and are erased.
// While one runs or is left unerased:
// opening voting: "Borra el simulacro antes de abrir la votación.";
extern const ErrorKind ErrRehearsalPending;
// creating or choosing another election: "Borra el simulacro antes de
// cambiar de elección.";
extern const ErrorKind ErrRehearsalSwitch;
// a configuration write: "la configuración está bloqueada por el simulacro:
// termínalo y bórralo para editarla".
extern const ErrorKind ErrRehearsalLocked;
// Starting one after the first opening: "La votación ya se abrió: el
// simulacro solo es posible antes de la apertura."
extern const ErrorKind ErrAlreadyOpened;
// Starting one while another exists: "Ya hay un simulacro: termínalo y
// bórralo antes de empezar otro."
extern const ErrorKind ErrRehearsalExists;
// Ending or erasing one that does not exist: "No hay un simulacro."
extern const ErrorKind ErrNoRehearsal;
// Erasing one that still runs: "Termina el simulacro antes de borrarlo."
extern const ErrorKind ErrRehearsalRunning;

// A write refused by a full disk or a read-only file: the engine's kinds,
// passed through unchanged (nothing was written).
using db::ErrDiskFull;
using db::ErrReadOnly;

// Who opens or closes voting when no account is signed in: the computer that
// runs the program.
inline constexpr const char* kThisComputer = "este computador";
inline constexpr const char* kEventOpening = "apertura";
inline constexpr const char* kEventClosing = "cierre";
// The first paper count saved, and every change to it after.
inline constexpr const char* kEventPaperCount = "conteo en papel";
inline constexpr const char* kEventPaperCountChanged = "cambio del conteo en papel";
// The one line that an erased rehearsal leaves in the history: when it was
// erased, by whom, and how many ballots it held.
inline constexpr const char* kEventRehearsal = "simulacro";

enum class RehearsalState { kNone, kRunning, kEnded };

struct RehearsalStatus {
  RehearsalState State = RehearsalState::kNone;
  // Whether one may start now: the election has a title, has never been
  // opened (no opening record), is closed and holds no ballot.
  bool Possible = false;
};

struct Summary {
  int64_t ID = 0;
  std::string Title;
  bool Open = false;
  int64_t Votes = 0;
  int64_t Voters = 0;
  int64_t Students = 0;  // on its roll; not in the list's JSON, which is fixed
  std::string CreatedAt;
  bool Active = false;
};

struct CourseParticipation {
  std::string Grade;
  std::string Course;
  int64_t Voted = 0;
  int64_t Total = 0;
};

// The answer of Participation: turnout per course and its sums.
struct Turnout {
  std::vector<CourseParticipation> ByCourse;  // empty: null in JSON
  int64_t Voted = 0;
  int64_t Total = 0;
};

// One opening or closing of voting, as recorded in the same transaction,
// or a saving of the paper count that changed it.
struct VotingEvent {
  std::string At;       // local time, RFC 3339
  std::string Kind;     // kEventOpening, kEventClosing, or one of the paper count's
  std::string User;     // the account's user name, or kThisComputer
  int64_t Ballots = 0;  // the booths' ballots; for the paper count, the paper voters
};

// What the jury needs to type the paper count: the students marked as
// voting on paper, in all and per grade (in roll order), and the count saved.
struct PaperState {
  int64_t Voters = 0;
  std::vector<std::pair<std::string, int64_t>> VotersByGrade;
  std::vector<election::PaperCount> Counts;
};

// The record written with the first opening of an election, when its ballot
// box was empty, with the seal of the configuration it was opened with.
struct OpeningRecord {
  std::string OpenedAt;
  int64_t Students = 0;
  int64_t Ballots = 0;
  std::string Seal;
  std::string SealNow;              // the same digest over what is stored now
  std::vector<VotingEvent> Events;  // every opening and closing, oldest first
};

struct Station {
  std::string IP;
  std::string Label;
  bool Enabled = false;
  // The digest of the secret of the booth it is paired with; "" while no
  // booth is.
  std::string Pairing;
};

class Store {
 public:
  explicit Store(std::shared_ptr<db::Database> database);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // --- Elections ---
  // Makes a new, untitled election the active one; ErrStillOpen while the
  // active election's voting is open.
  Result<int64_t> CreateElection();
  // Makes election `id` the active one; ErrNoElection when there is none,
  // ErrStillOpen while another election's voting is open.
  Status SelectElection(int64_t id);
  // Titled elections, newest first; nothing when none has a title.
  std::optional<std::vector<Summary>> ListElections();

  // --- Configuration of the active election (created when none is active) ---
  // `check_in`: whether the jury checks each student in at a station.
  Status SetBasics(const std::string& title, const std::vector<election::Position>& positions,
                   bool check_in = false);
  Status SetCourses(const std::vector<election::Course>& courses);
  Status ImportRoll(const std::vector<election::Student>& students);

  // --- Voting ---
  // Opens or closes voting and records the change, with `by` and the number
  // of ballots, in the same transaction. The first opening of an election
  // whose ballot box is empty also writes its opening record there. Closing
  // also rebuilds the file in key order and empties the write-ahead log, so
  // that nothing in the file or beside it keeps the order of casting.
  Status SetOpen(bool open, const std::string& by = kThisComputer);
  // The active election's opening record with its history; ErrNoElection,
  // ErrNotOpenedYet or the engine's error.
  Result<OpeningRecord> Opening();

  // --- Rehearsal of the active election, before its first opening ---
  // While it runs, voting is open as on the day and the configuration is
  // locked; once ended, its results and audit are shown as the rehearsal's.
  // Its state lives in the file, so a restart keeps it.
  Result<RehearsalStatus> Rehearsal();
  // Opens voting as a rehearsal: ErrAlreadyOpened once the election has an
  // opening record (or is open, or holds ballots), ErrRehearsalExists.
  Status StartRehearsal();
  // Closes the rehearsal's voting, as SetOpen(false) does while one runs.
  Status EndRehearsal();
  // Erases an ended rehearsal in one transaction: every ballot with its
  // choices, every voted mark and cast digest of the roll, and its opening
  // and closing times, leaving one line in the history (kEventRehearsal, by
  // `by`). Then rebuilds the file and empties the log, so that no freed page
  // keeps what was erased. Gives the number of ballots erased.
  Result<int64_t> EraseRehearsal(const std::string& by);
  // Marks the student and stores the anonymous ballot in one transaction,
  // under a random ballot id that says nothing of the order of casting.
  // Every choice must name a position of the active election and, unless
  // blank (""), one of its candidates (of the student's grade for a position
  // of scope "grade"); otherwise ErrInvalidBallot and nothing is written.
  Status MarkAndVote(const std::string& student_id,
                     const std::map<std::string, std::string>& choices);
  // MarkAndVote for a booth that names its ballot with `cast_key` (one that
  // IsCastKey accepts), so that it may send the ballot again when the reply
  // was lost. Beside the mark goes a digest of the key with the choices, and
  // nothing else: the same ballot under the same key, sent again, is
  // kRepeated and changes nothing (after a restart, or once voting closed,
  // too); any other ballot for a student who voted is ErrAlreadyVoted.
  enum class CastOutcome { kCounted, kRepeated };
  Result<CastOutcome> CastWithKey(const std::string& student_id,
                                  const std::map<std::string, std::string>& choices,
                                  std::string_view cast_key);
  // Whether that very ballot under that key was counted already; casts
  // nothing. For a repeat that must be answered before any other check.
  bool WasCastWithKey(const std::string& student_id,
                      const std::map<std::string, std::string>& choices, std::string_view cast_key);
  // Marks the student as having voted on a paper ballot at the jury's table,
  // by the same conditional update that a booth's ballot makes, so that
  // either comes first and the other is ErrAlreadyVoted: ErrNoElection,
  // ErrVotingClosed, ErrNotOnRoll, ErrAlreadyVoted or the engine's error.
  // The mark is all that is written: no time, no juror, no ballot.
  Status MarkOnPaper(const std::string& student_id);
  // The ids of the students marked as voting on paper, in roll order;
  // nothing without an active, titled election.
  std::optional<std::vector<std::string>> PaperVoterIDs();
  std::optional<PaperState> GetPaper();
  // Replaces the paper count with `counts` (rows of 0 are not kept) once
  // voting is closed, when election::PaperCountProblem finds nothing wrong:
  // ErrNoElection, ErrPaperWhileOpen, ErrPaperCountRefused with the reason,
  // or the engine's error. A count that differs from the saved one enters
  // the history with `by` and the time, in the same transaction.
  Status SavePaperCount(const std::vector<election::PaperCount>& counts,
                        const std::string& by = kThisComputer);
  // ErrDiskFull or ErrReadOnly while ballots fail for that reason: set by a
  // ballot the disk or the file refused, cleared by the next one stored.
  // nullptr when ballots are being stored.
  const ErrorKind* WriteTrouble() const { return write_trouble_.load(); }
  Turnout Participation();
  // The active election whole; nothing when none is active or it has no title.
  std::optional<election::Election> Get();

  // --- Partial loads: each gives exactly what Get would for that part ---
  struct BallotView {
    std::string Title;
    bool Open = false;
    std::vector<election::Position> Positions;
    // Changes whenever the active election or its positions may have
    // changed: two views of one generation hold the same positions.
    uint64_t Generation = 0;
    bool CheckIn = false;
    bool Rehearsal = false;  // a rehearsal runs
  };
  std::optional<BallotView> GetBallot();
  // GetBallot without the positions (and their photos): enough to tell
  // whether positions kept from an earlier view of the same generation hold.
  std::optional<BallotView> GetBallotHeader();
  // The active election as Get gives it, without its ballots, for replies
  // that never show them.
  std::optional<election::Election> GetWithoutBallots();
  // The roll; `generation`, when given, receives the configuration generation it
  // was read under (the roll's students change only when that changes).
  std::optional<std::vector<election::Student>> GetRoll(uint64_t* generation = nullptr);
  // The student of the roll with that id, as GetRoll gives it; nothing when
  // the roll has none.
  std::optional<election::Student> GetStudent(const std::string& id);
  // Only the voted marks of the roll, in roll order, with their generation:
  // with students kept from a GetRoll of the same generation they give the
  // whole roll without reading its names again.
  struct RollMarks {
    std::vector<bool> HasVoted;
    uint64_t Generation = 0;
  };
  std::optional<RollMarks> GetRollMarks();
  // The roll and the courses, for the warnings after an import, whether or
  // not the election has a title yet.
  std::optional<election::Election> GetRollAndCourses();
  // The active election for the count and the audit: as Get gives it, but
  // without the candidates' photos, and with its ballots counted into a box
  // as the rows are read instead of held one by one.
  struct Counted {
    election::Election Election;  // its Votes stay empty
    election::BallotBox Ballots;
    // Read with them: ballots of a rehearsal are shown as such.
    RehearsalState Rehearsal = RehearsalState::kNone;
  };
  std::optional<Counted> GetCounted();

  // Grows after every write that can change what is read about elections
  // (configuration, selection, opening and closing, ballots), whether this
  // program made it or another one did (the sqlite3 program, say): then the
  // configuration generation grows too. Waits for the connection, briefly, to
  // ask the file whether another program wrote to it. A reply made from reads
  // that began after this was read stays true until it grows.
  uint64_t DataGeneration();

  // --- The program's own settings ---
  // The school's name printed on the records; empty until it is given.
  Result<std::string> InstitutionName();
  Status SetInstitutionName(const std::string& name);

  // --- Stations and backup ---
  std::vector<Station> ListStations();
  // The station registered and enabled at exactly this address; nothing for
  // any other address, or when the file cannot tell.
  std::optional<Station> EnabledStation(const std::string& ip);
  bool IsStation(const std::string& ip) { return EnabledStation(ip).has_value(); }
  Status EnableStation(const std::string& ip, const std::string& label);
  Status RemoveStation(const std::string& ip);
  // Pairs the enabled station at `ip` with `digest` unless it is paired
  // already: the first booth wins. Ok also when it was paired before (read
  // EnabledStation for whom).
  Status PairStation(const std::string& ip, const std::string& digest);
  // Leaves the station at `ip` unpaired, for the next booth to pair.
  Status ForgetPairing(const std::string& ip);
  // Writes a consistent copy of the whole database to `path` (must not exist),
  // in key order, after emptying the write-ahead log. The copy is read as one
  // snapshot beside the store's connection, so ballots go on while it is
  // written.
  Status Backup(const std::string& path);
  // Whether voting was open in the active election of the copy at `path`;
  // nothing when the copy cannot be read.
  static std::optional<bool> VotingOpenIn(const std::string& path);
  // The ballots of each election in the copy at `path`, elections without
  // any left out; nothing when the copy cannot be read.
  static std::optional<std::map<int64_t, int64_t>> BallotsIn(const std::string& path);
  // Whether the copy at `path` holds a rehearsal not yet erased (false for a
  // copy older than rehearsals); nothing when it cannot be read.
  static std::optional<bool> RehearsalIn(const std::string& path);

 private:
  // MarkAndVote and CastWithKey; `digest` is empty for a ballot without a key.
  Result<CastOutcome> cast(const std::string& student_id,
                           const std::map<std::string, std::string>& choices,
                           const std::string& digest);

  void noteCastOutcome(const Result<CastOutcome>& outcome);

  // Ends the running rehearsal of the election, then rebuilds the file as at
  // every close; ErrNoRehearsal when none runs. REQUIRES: mu_ is held; `conn` has no open transaction.
  Status endRehearsal(db::Conn& conn, int64_t election_id);
  // What every close does after its commit: the file rebuilt in key order
  // and the log emptied. REQUIRES: as endRehearsal.
  void forgetCastingOrderAfterClose(db::Conn& conn);

  std::shared_ptr<db::Database> db_;
  std::mutex mu_;
  std::atomic<const ErrorKind*> write_trouble_{nullptr};
  // Grows with every configuration write, every change of the active
  // election and every write by another program: what was read under one
  // generation keeps its positions, candidates and students (voted marks
  // aside) until it grows. Written under mu_, or by noticeOutsideWrites.
  std::atomic<uint64_t> config_generation_{1};
  // The file's change counter (PRAGMA data_version) when last asked; it
  // moves only when another connection commits. GUARDED_BY(the connection)
  int64_t data_version_ = -1;
  // Makes both generations grow when another program wrote to the file since
  // the last look, so that nothing kept from before shows. REQUIRES: `conn`
  // is held; called before any read whose generation is reported.
  void noticeOutsideWrites(db::Conn& conn);
  // When the write-ahead log was last emptied.
  std::chrono::steady_clock::time_point last_checkpoint_ =
      std::chrono::steady_clock::now();  // GUARDED_BY(mu_)

  // Makes DataGeneration grow when it leaves scope. Declared right after the
  // lock, so that the count grows after the write's commit and before the
  // lock is released.
  class WriteNote {
   public:
    explicit WriteNote(std::atomic<uint64_t>& generation) : generation_(generation) {}
    WriteNote(const WriteNote&) = delete;
    WriteNote& operator=(const WriteNote&) = delete;
    ~WriteNote() { ++generation_; }

   private:
    std::atomic<uint64_t>& generation_;
  };
  std::atomic<uint64_t> data_generation_{1};
};

// Whether `key` may name a cast: 16 to 64 characters of A-Z, a-z, 0-9, "_"
// and "-". Enough of them drawn at random that nobody who holds the file can
// guess the key and so learn the choices from the digest kept beside a mark.
bool IsCastKey(std::string_view key);
// The digest kept beside the mark of a student who voted with `cast_key`:
// SHA-256, in lowercase hexadecimal, over the key and the choices in
// position order, each text in hexadecimal so that none forges a separator.
std::string CastDigest(std::string_view cast_key,
                       const std::map<std::string, std::string>& choices);

// The current local time as RFC 3339 text with whole seconds
// (platform::LocalTimeText).
std::string now();

// The canonical text of an election's configuration, from which its
// configuration seal is made, is the rows of this query, each followed by a
// line feed, for the election whose id the common table `e` gives. Every
// text stands in hexadecimal, so no name can forge a separator. The README
// gives the same query for the sqlite3 program; keep the two equal.
extern const char* const kConfigurationQuery;
// SHA-256 of `canonical_text`, in lowercase hexadecimal.
std::string ConfigurationSeal(std::string_view canonical_text);
// A stored time text, normalised; nothing when NULL, empty or not RFC 3339.
std::optional<election::Time> parseTime(const std::string& text, bool present);

}  // namespace pelmora::store
