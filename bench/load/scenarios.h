// The election-day scenarios, each against the real program over loopback.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/live_school.h"
#include "measure.h"

namespace pelmora::bench {

using testing::School;

// Voters not yet used, shared by the scenarios so that every ballot is for
// a student who has not voted.
using NextVoter = std::atomic<size_t>;

// Casts `votes` ballots as fast as `stations` keep-alive connections can,
// each for a distinct student; with the program's CPU time per ballot when
// `pid` is given.
Summary VoteStorm(int port, const School& school, NextVoter& next, int stations, size_t votes,
                  int pid = 0);

// The same with sealed booths: each station pairs (a sealed hello) and seals
// its share of the ballots first, untimed, as tablets do before the rush;
// then every ballot goes sealed on its channel, as fast as the stations
// send. A ballot counts when its inner reply is 200.
Summary SealedVoteStorm(int port, const School& school, NextVoter& next, int stations, size_t votes,
                        int pid = 0);

// The disk's own pace: `transactions` durable SQLite transactions of one
// ballot row and `choices` choice rows each (WAL, synchronous=FULL), on a
// fresh file in `folder`.
Summary DurableTransactions(const std::filesystem::path& folder, size_t transactions, int choices);

struct MixOptions {
  int booths = 40;
  int panels = 5;
  double seconds = 40;
  // One student per booth every this many seconds, and a panel refresh every
  // this many: ten times the pace of a real election day (a minute per
  // student, a refresh every 3 s).
  double seconds_per_student = 6.0;
  double panel_period = 0.3;
  // Booths that pair and send each ballot sealed on their channel; their
  // reads stay plain, as the real booth's do.
  bool sealed = false;
};

// Booths (station check, ballot, the roll's marks, vote per student) and panels
// (results, participation, stations) at once; samples per endpoint.
std::map<std::string, Summary> ElectionDayMix(int port, const School& school, NextVoter& next,
                                              const MixOptions& options);

// Bytes on the wire of one booth, from a browser that revalidates and
// accepts gzip (the booth as it is) and from one that does neither and asks
// for the photos inside the ballot (the booth as it was): the same steps,
// side by side.
struct WireBytes {
  size_t first_poll = 0;    // station, ballot and every photo, voting closed
  size_t waiting_poll = 0;  // the next poll, nothing changed
  size_t opening = 0;       // the poll that finds voting open
  // Station check, the roll's marks (the whole roll before) and vote, after
  // another booth's vote: the median of 20 turns.
  size_t student = 0;
  size_t student_received = 0;  // the replies alone, of the same turn
  size_t vote = 0;              // the turn's vote alone, request and reply
  size_t pairing = 0;           // a sealed booth's start: GET /api/key and the hello
};
struct WireCosts {
  WireBytes now;
  WireBytes before;
  // The booth of today with its vote sealed: its student's turn, vote and
  // pairing only.
  WireBytes sealed;
};

// Measures WireCosts on an open election; leaves it open, with a few more
// ballots cast.
WireCosts MeasureWire(int port, const School& school, NextVoter& next);

// Casts a ballot for every voter not yet used; how many were taken.
size_t CastTheRest(int port, const School& school, NextVoter& next, int stations);

// Password guesses while panels refresh: how the guesses were answered and
// the panels' latency meanwhile.
struct GuessesResult {
  std::string label;
  size_t guesses = 0;
  size_t refused = 0;        // answered 429
  size_t first_refused = 0;  // the attempt (from 1) first answered 429; 0: none
  double seconds = 0;        // the guesses' own wall time
  Summary panels = {};       // every panel request during the guesses
  std::string skipped = {};  // why the scenario did not run, when it did not
};

// `guesses` wrong sign-ins from one device of a network namespace made for
// the purpose (root only: this computer itself is not throttled), sent one
// after another on one connection, while `options.panels` panels refresh
// every `options.panel_period` with `cookie`.
GuessesResult SignInFlood(int port, const std::string& cookie, int guesses,
                          const MixOptions& options);

// `attempts` recoveries with a wrong code from this computer, which is
// exempt from the limit on guesses, on two connections at once, with the
// same panels meanwhile: each attempt runs the slow derivation.
GuessesResult RecoveryLoop(int port, const std::string& cookie, int attempts,
                           const MixOptions& options);

struct ReadOptions {
  std::string target;
  std::string cookie;
  bool revalidate = false;  // ask with the ETag of the current reply: 304
  int expected_status = 200;
  int clients = 4;
  double seconds = 5;
  size_t limit = 400;  // requests in all
  int pid = 0;         // the program's, to measure its CPU time per request
};

// Reads one target from several keep-alive connections at once, with the
// headers Chromium sends.
Summary Reads(int port, const ReadOptions& options);

}  // namespace pelmora::bench
