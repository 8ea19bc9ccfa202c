/*
 * Plays the load scenarios against a running program and returns their figures: vote storms plain
 * and sealed, the election-day mix, guesses beside panels, bytes per booth and repeated reads.
 * Most of them run threads that share a Samples and summarize it once the threads are joined.
 * Scenarios that cast votes draw voters from one NextVoter counter, which has to move past each
 * voter used and should not skip unused ones, so their order decides which voters remain.
 * DurableTransactions is the exception: it writes straight to a database file to give the storms a
 * yardstick.
 */
#include "scenarios.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>

#include "browser.h"
#include "db/db.h"
#include "harness/live_school.h"
#include "harness/test_network.h"
#include "sealed_booth.h"

namespace pelmora::bench {
namespace {

constexpr const char* kBoothBallot = "/api/ballot?fotos=enlaces";
// What a booth that holds the roll asks at every student's turn.
constexpr const char* kBoothMarks = "/api/roll/marks";

// Sends `request` on `connection`, opening a fresh one after a failure, and
// records the latency under `samples`, answered when `answered(reply)`.
template <typename Answered>
HttpReply Timed(std::unique_ptr<HttpConnection>& connection, int port, const HttpRequest& request,
                Samples& samples, Answered answered) {
  // The connection is built before the clock starts, so its construction is not part of the
  // latency. The caller's pointer is replaced in place and reused by its next call.
  if (!connection || !connection->connected()) {
    connection = std::make_unique<HttpConnection>(port);
  }
  const auto start = Clock::now();
  HttpReply reply = connection->Send(request);
  const auto latency = Clock::now() - start;
  // The reply is judged after the latency is taken, so a costly check such as opening a sealed
  // reply does not count against the program.
  samples.Add(latency, answered(reply));
  // Status 0 stands for no usable reply. Dropping the connection makes the next call start on a
  // new one.
  if (reply.status == 0) connection.reset();
  return reply;
}

HttpReply Timed(std::unique_ptr<HttpConnection>& connection, int port, const HttpRequest& request,
                Samples& samples, int expected_status = 200) {
  return Timed(connection, port, request, samples,
               [&](const HttpReply& reply) { return reply.status == expected_status; });
}

// A sealed booth that asked for the program's key and said its hello through
// `send` (HttpReply(const HttpRequest&)); nothing when the program opened it
// no channel.
template <typename Send>
std::optional<SealedBooth> PairedBooth(Send send) {
  // The key must come first, since the booth is made from it. The hello is kept until its reply
  // arrives because Paired needs both.
  std::optional<SealedBooth> booth =
      SealedBooth::Make(send(HttpRequest{.target = "/api/key"}).body);
  if (!booth) return std::nullopt;
  const Sealed hello = booth->Hello();
  if (!booth->Paired(hello, send(hello.request))) return std::nullopt;
  return booth;
}

// The ballot every booth reads, whose longest choices a sealed ballot is
// padded to.
nlohmann::json BallotOf(int port) {
  // With exceptions turned off, a body that is not JSON gives a discarded value instead of ending
  // the run.
  return nlohmann::json::parse(testing::Fetch(port, {.target = kBoothBallot}).body, nullptr, false);
}

// The sealed form of voters[voter]'s ballot from `booth`.
Sealed SealedVote(SealedBooth& booth, const School& school, size_t voter,
                  const nlohmann::json& ballot) {
  // The body is needed twice: as the text to seal, and with the ballot to work out the padded
  // length.
  const std::string body = school.VoteRequest(voter).body;
  return booth.Vote(body, VotePadTo(ballot, body));
}

HttpRequest Get(const std::string& target, const std::string& cookie) {
  HttpRequest request{.target = target};
  if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
  return request;
}

// Runs `work(thread index)` on `count` threads and waits for them all.
template <typename Work>
void OnThreads(int count, Work work) {
  // Each thread gets its own copy of `work`, but what a lambda captured by reference is still
  // shared. Joining before returning keeps those references valid.
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(work, i);
  for (std::thread& thread : threads) thread.join();
}

// One booth of the mix: students take turns until `end` or until the voters run out. The threads
// share `samples` and look targets up with at(), so ElectionDayMix must have created the keys
// beforehand.
void Booth(int port, const School& school, NextVoter& next, const MixOptions& options,
           Clock::time_point end, unsigned seed, std::map<std::string, Samples>& samples) {
  std::mt19937 random(seed);
  // A turn lasts between half and one and a half times the average: with 30 seconds per student,
  // 15 to 45.
  std::uniform_real_distribution<double> pace(0.5 * options.seconds_per_student,
                                              1.5 * options.seconds_per_student);
  BrowserClient booth(port, "");
  // A sealed booth pairs when it loads, before its first student.
  std::optional<SealedBooth> sealed;
  if (options.sealed) {
    sealed = PairedBooth([&](const HttpRequest& request) { return booth.Send(request); });
    if (!sealed) {
      // A booth that cannot pair leaves one failed vote behind, so the missing load shows in the
      // summary instead of passing unnoticed.
      samples.at("/api/vote").Add(Clock::duration::zero(), false);
      return;
    }
  }
  // Booths start spread over one student's time, not in lock-step.
  std::this_thread::sleep_for(
      std::chrono::duration<double>(pace(random) - 0.5 * options.seconds_per_student));
  while (Clock::now() < end) {
    // The moment of the vote is fixed before the requests go out, so slow replies shorten the
    // reading time and do not stretch the turn.
    const auto vote_at = Clock::now() + std::chrono::duration<double>(pace(random));
    booth.Get("/api/station", &samples.at("/api/station"));
    HttpReply ballot = booth.Get(kBoothBallot, &samples.at("/api/ballot"));
    booth.Get(kBoothMarks, &samples.at(kBoothMarks));
    std::this_thread::sleep_until(vote_at);  // the student reads and marks the ballot
    // The shared counter hands each voter to one booth only. Drawing a number past the end means
    // there is nobody left, and this booth stops.
    const size_t voter = next++;
    if (voter >= school.voters.size()) return;
    if (!sealed) {
      booth.Send(school.VoteRequest(voter), &samples.at("/api/vote"));
      continue;
    }
    // The vote is sealed before the clock starts, so the booth's own cryptography stays out of the
    // latency. The ballot just read sets the padding.
    const Sealed vote =
        SealedVote(*sealed, school, voter, nlohmann::json::parse(ballot.body, nullptr, false));
    const auto start = Clock::now();
    HttpReply reply = booth.Send(vote.request);
    const auto latency = Clock::now() - start;
    // The outcome is the status found inside the sealed reply, not that of the HTTP reply around
    // it.
    samples.at("/api/vote").Add(latency, vote.Open(reply).status == 200);
  }
}

// One panel of the mix, refreshing its three targets one after another. Its random first wait, up
// to one period, keeps the panels from asking in step.
void Panel(int port, const std::string& cookie, const MixOptions& options, Clock::time_point end,
           unsigned seed, std::map<std::string, Samples>& samples) {
  std::mt19937 random(seed);
  const auto period = std::chrono::duration<double>(options.panel_period);
  std::this_thread::sleep_for(period * std::uniform_real_distribution<double>(0, 1)(random));
  BrowserClient panel(port, cookie);
  while (Clock::now() < end) {
    // The next refresh is counted from the start of this one, so the period includes the requests.
    // If they take longer than that, the next refresh follows at once.
    const auto refresh_at = Clock::now() + period;
    for (const char* target : {"/api/results", "/api/participation", "/api/stations"}) {
      panel.Get(target, &samples.at(target));
    }
    std::this_thread::sleep_until(refresh_at);
  }
}

// Panels that refresh until `done`, all their requests counted in `samples`.
void PanelsUntil(int port, const std::string& cookie, const MixOptions& options,
                 const std::atomic<bool>& done, Samples& samples) {
  OnThreads(options.panels, [&](int i) {
    std::mt19937 random(3000 + i);
    const auto period = std::chrono::duration<double>(options.panel_period);
    std::this_thread::sleep_for(period * std::uniform_real_distribution<double>(0, 1)(random));
    std::unique_ptr<HttpConnection> connection;
    // `done` is read only between refreshes, so a panel may finish its requests and sleep out its
    // period before it stops.
    while (!done) {
      const auto refresh_at = Clock::now() + period;
      for (const char* target : {"/api/results", "/api/participation", "/api/stations"}) {
        Timed(connection, port, Get(target, cookie), samples);
      }
      std::this_thread::sleep_until(refresh_at);
    }
  });
}

// Runs `guess` (which fills `result`) beside the panels, and their summary.
template <typename Guess>
void BesidePanels(int port, const std::string& cookie, const MixOptions& options,
                  GuessesResult& result, Guess guess) {
  Samples samples;
  std::atomic<bool> done = false;
  const auto start = Clock::now();
  // The panels need a thread of their own because PanelsUntil returns only after `done` is set,
  // while the guesses run on this one.
  std::thread panels([&] { PanelsUntil(port, cookie, options, done, samples); });
  // The panels settle into their pace before the guesses start.
  std::this_thread::sleep_for(std::chrono::duration<double>(options.panel_period * 2));
  // The guesses are timed apart from the panels: result.seconds covers `guess` alone, while the
  // panels' summary also covers their settling time and last refresh.
  const auto guesses_start = Clock::now();
  guess();
  result.seconds = SecondsSince(guesses_start);
  // Must be set before the join, or the panels would never end.
  done = true;
  panels.join();
  result.panels = samples.Summarize(SecondsSince(start));
}

}  // namespace

GuessesResult SignInFlood(int port, const std::string& cookie, int guesses,
                          const MixOptions& options) {
  GuessesResult result{.label = std::to_string(guesses) + " wrong sign-ins from one device"};
  testing::TestNetwork network("guess");
  // Without the test network the flood cannot come from another device, so the reason is returned
  // for the report to print and no panels are started.
  if (!network.failure().empty()) {
    result.skipped = network.failure();
    return result;
  }
  BesidePanels(port, cookie, options, result, [&] {
    std::vector<int> statuses =
        network.RepeatPost(port, "/api/login", R"({"user":"nadie","password":"mala"})", guesses);
    // Counts the statuses that came back, not the number asked for.
    result.guesses = statuses.size();
    for (size_t i = 0; i < statuses.size(); ++i) {
      if (statuses[i] != 429) continue;
      ++result.refused;
      // Kept from 1, so that 0 can mean none: statuses 401, 401, 429 give 3.
      if (result.first_refused == 0) result.first_refused = i + 1;
    }
  });
  return result;
}

GuessesResult RecoveryLoop(int port, const std::string& cookie, int attempts,
                           const MixOptions& options) {
  GuessesResult result{.label = std::to_string(attempts) +
                                " wrong recoveries from this computer (not throttled)"};
  std::atomic<int> sent = 0;
  std::atomic<size_t> refused = 0;
  BesidePanels(port, cookie, options, result, [&] {
    OnThreads(2, [&](int) {
      std::unique_ptr<HttpConnection> connection;
      Samples ignored;
      HttpRequest request{.method = "POST",
                          .target = "/api/recover",
                          .headers = {{"Content-Type", "application/json"}},
                          .body = R"({"code":"AAAA-BBBB-CCCC","newPassword":"x"})"};
      // Both threads draw from one counter, so exactly `attempts` requests go out whichever is
      // faster. Each thread draws one number too many before it stops.
      while (sent++ < attempts) {
        // 400 is the expected answer to a wrong code, but the samples are thrown away; only the
        // 429s are kept.
        if (Timed(connection, port, request, ignored, 400).status == 429) ++refused;
      }
    });
  });
  result.guesses = attempts;
  result.refused = refused;
  return result;
}

Summary VoteStorm(int port, const School& school, NextVoter& next, int stations, size_t votes,
                  int pid) {
  Samples samples;
  // The end is clamped to the voters there are, so a storm may cast fewer votes than asked.
  const size_t last = std::min(school.voters.size(), next.load() + votes);
  const double cpu_before = CpuMs(pid);
  const auto start = Clock::now();
  OnThreads(stations, [&](int) {
    std::unique_ptr<HttpConnection> connection;
    // Stations take the next voter as soon as they are free, so a fast one casts more. With the
    // counter at 100, 50 votes and 4 stations, voters 100 to 149 are cast and the counter stops at
    // 154, which is why it is set back to 150 below.
    for (size_t voter; (voter = next++) < last;) {
      Timed(connection, port, school.VoteRequest(voter), samples);
    }
  });
  next = last;  // each station drew one number past the last: those voters are still unused
  Summary summary = samples.Summarize(SecondsSince(start));
  // The process's CPU time over the storm, divided by the votes counted. With no votes counted
  // there is nothing to divide by, and the field keeps its default.
  if (pid > 0 && summary.count > 0) summary.cpu_ms = (CpuMs(pid) - cpu_before) / summary.count;
  return summary;
}

// Works in two passes over the same stations: the first pairs them and seals the votes, the second
// only sends. CPU and time are measured around the second, so neither pairing nor sealing weighs
// on the figures compared with the plain storm.
Summary SealedVoteStorm(int port, const School& school, NextVoter& next, int stations, size_t votes,
                        int pid) {
  const size_t first = std::min(school.voters.size(), next.load());
  const size_t last = std::min(school.voters.size(), first + votes);
  // The whole range is claimed at once, as the stations split it by stride and do not draw from
  // the counter.
  next = last;
  const nlohmann::json ballot = BallotOf(port);
  // What a station carries from the first pass to the second. Its SealedBooth is gone by then, so
  // a Sealed vote has to open its reply without it.
  struct Station {
    std::unique_ptr<HttpConnection> connection;
    std::vector<Sealed> votes;
  };
  std::vector<Station> booths(stations);
  Samples samples;
  // Station i casts voters first + i, first + i + stations, ...
  OnThreads(stations, [&](int i) {
    Station& station = booths[i];
    station.connection = std::make_unique<HttpConnection>(port);
    std::optional<SealedBooth> booth =
        PairedBooth([&](const HttpRequest& request) { return station.connection->Send(request); });
    // With first 100, last 110 and 4 stations, station 1 takes voters 101, 105 and 109. No two
    // stations share a voter.
    for (size_t voter = first + i; voter < last; voter += stations) {
      if (booth) {
        station.votes.push_back(SealedVote(*booth, school, voter, ballot));
      } else {
        // One failure for each voter this station would have cast, so the failed count matches the
        // votes lost.
        samples.Add(Clock::duration::zero(), false);  // a booth without a channel casts nothing
      }
    }
  });
  const double cpu_before = CpuMs(pid);
  const auto start = Clock::now();
  OnThreads(stations, [&](int i) {
    Station& station = booths[i];
    for (const Sealed& vote : station.votes) {
      Timed(station.connection, port, vote.request, samples,
            [&](const HttpReply& reply) { return vote.Open(reply).status == 200; });
    }
  });
  Summary summary = samples.Summarize(SecondsSince(start));
  if (pid > 0 && summary.count > 0) summary.cpu_ms = (CpuMs(pid) - cpu_before) / summary.count;
  return summary;
}

// Writes the rows of a vote without any HTTP: one vote and `choices` choices per transaction, one
// transaction at a time. If the database cannot be opened the summary is empty, and the report
// then shows a ratio of 0.
Summary DurableTransactions(const std::filesystem::path& folder, size_t transactions, int choices) {
  Samples samples;
  Result<std::shared_ptr<db::Database>> database = db::Open((folder / "yardstick.db").string());
  if (!database.ok()) return {};
  const auto start = Clock::now();
  for (size_t i = 0; i < transactions; ++i) {
    // The clock covers taking the connection, the inserts and the commit, so the latency is that
    // of a whole transaction.
    const auto begin = Clock::now();
    db::Conn conn = database.value()->Lock();
    db::Transaction transaction(conn);
    bool ok = conn.Prepare("INSERT INTO votes(election_id) VALUES(1)").Run().ok();
    const int64_t ballot = conn.LastInsertRowId();
    // The first failed insert ends the loop, and the commit below is then skipped, so the
    // transaction counts as failed.
    for (int c = 0; ok && c < choices; ++c) {
      ok = conn.Prepare("INSERT INTO vote_choices(vote_id,position_id,candidate_id) VALUES(?,?,?)")
               .BindAll(ballot, "p" + std::to_string(c), "c" + std::to_string(c))
               .Run()
               .ok();
    }
    ok = ok && transaction.Commit().ok();
    samples.Add(Clock::now() - begin, ok);
  }
  return samples.Summarize(SecondsSince(start));
}

std::map<std::string, Summary> ElectionDayMix(int port, const School& school, NextVoter& next,
                                              const MixOptions& options) {
  std::map<std::string, Samples> samples;
  // Creates the entries before the threads start. Inserting into a std::map from several threads
  // at once would be a data race, so they only look up what is here.
  for (const char* target : {"/api/station", "/api/ballot", kBoothMarks, "/api/vote",
                             "/api/results", "/api/participation", "/api/stations"}) {
    samples[target];
  }
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options.seconds));
  OnThreads(options.booths + options.panels, [&](int i) {
    // The thread index decides the role: with 10 booths and 2 panels, 0 to 9 are booths and 10 and
    // 11 panels. The different seed bases give each thread its own repeatable sequence.
    if (i < options.booths) {
      Booth(port, school, next, options, end, 1000 + i, samples);
    } else {
      Panel(port, school.cookie, options, end, 2000 + i, samples);
    }
  });
  std::map<std::string, Summary> summaries;
  // Taken once, after the threads have ended, so the rates share one duration, including turns
  // that ran past `end`.
  const double seconds = SecondsSince(start);
  for (const auto& [target, kind] : samples) summaries[target] = kind.Summarize(seconds);
  return summaries;
}

namespace {

// One status check of the booth: the station, then the ballot; the first
// time, each photo it names, which the browser then keeps for good.
void Poll(BrowserClient& booth, const char* ballot_target) {
  booth.Get("/api/station");
  HttpReply ballot = booth.Get(ballot_target);
  nlohmann::json value = nlohmann::json::parse(ballot.body, nullptr, false);
  // The object check has to come first: indexing a discarded or non-object value by name makes the
  // JSON library throw.
  if (!value.is_object() || !value["positions"].is_array()) return;
  for (const auto& position : value["positions"]) {
    if (!position["candidates"].is_array()) continue;
    for (const auto& candidate : position["candidates"]) {
      std::string photo = candidate.value("photo", "");
      // Only photos given as a path of the program are fetched; other values cost no request.
      if (photo.starts_with("/api/")) booth.Get(photo);
    }
  }
}

// Needs at least one value. With an even count it returns the upper of the two middle ones: the
// 11th smallest of 20.
size_t Median(std::vector<size_t> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Clears the client's count before running the steps, so measurements of one client must not be
// nested.
size_t Spent(BrowserClient& booth, const std::function<void()>& steps) {
  booth.ClearBytes();
  steps();
  return booth.bytes();
}

}  // namespace

WireCosts MeasureWire(int port, const School& school, NextVoter& next) {
  WireCosts costs;
  // The first two polls are measured with voting closed, as booths wait for it to open. The order
  // matters: each measurement relies on what the client kept from the one before.
  testing::SetVotingOpen(port, school.cookie, false);
  BrowserClient now(port, ""), before(port, "", false);
  BrowserClient other(port, "");
  struct Booth {
    BrowserClient& client;
    const char* ballot;
    const char* roll;  // what the booth asks for the roll at each turn
    WireBytes& bytes;
  };
  // The two booths differ in their client and in what they ask for, and each writes to its own
  // side of `costs`.
  const Booth booths[] = {{now, kBoothBallot, kBoothMarks, costs.now},
                          {before, "/api/ballot", "/api/roll", costs.before}};
  for (const Booth& booth : booths) {
    booth.bytes.first_poll = Spent(booth.client, [&] { Poll(booth.client, booth.ballot); });
    // The same poll by the same client, so what it costs now is a poll that finds nothing changed.
    booth.bytes.waiting_poll = Spent(booth.client, [&] { Poll(booth.client, booth.ballot); });
  }
  testing::SetVotingOpen(port, school.cookie, true);
  for (const Booth& booth : booths) {
    booth.bytes.opening = Spent(booth.client, [&] { Poll(booth.client, booth.ballot); });
    // Then the booth reads the roll once, whole.
    booth.client.Get(booth.roll);
    booth.client.Get("/api/roll");
  }
  // Today's booth once more, with its vote sealed: it loads as the others
  // did, then pairs.
  BrowserClient sealed_client(port, "");
  Poll(sealed_client, kBoothBallot);
  sealed_client.Get(kBoothMarks);
  sealed_client.Get("/api/roll");
  // Read for its content, to pad the sealed votes. It is done before the pairing so that its bytes
  // are not counted there.
  const nlohmann::json ballot =
      nlohmann::json::parse(sealed_client.Get(kBoothBallot).body, nullptr, false);
  std::optional<SealedBooth> sealed;
  costs.sealed.pairing = Spent(sealed_client, [&] {
    sealed = PairedBooth([&](const HttpRequest& request) { return sealed_client.Send(request); });
  });

  // 20 turns of two votes each for each of the three booths; fewer on a
  // school too small for that (a quick run's).
  const size_t unused = school.voters.size() - std::min(school.voters.size(), next.load());
  // A turn uses 2 voters on each of 3 booths, hence the 6: 60 unused voters allow 10 turns each,
  // and 120 or more allow the full 20. The floor of 1 keeps Median from getting an empty list.
  const size_t turns_each = std::max<size_t>(1, std::min<size_t>(20, unused / 6));
  auto turns = [&](BrowserClient& client, const char* roll, WireBytes& bytes,
                   const std::function<void(size_t voter)>& vote) {
    std::vector<size_t> turn, received, voted;
    for (size_t i = 0; i < turns_each; ++i) {
      // Cast from another client, so its bytes are not counted.
      other.Send(school.VoteRequest(next++));  // the marks have changed since
      size_t before_vote = 0;
      turn.push_back(Spent(client, [&] {
        client.Get("/api/station");
        client.Get(roll);
        // Splits the turn in two: if 1200 bytes were spent by now and 3000 at the end, the vote
        // took 1800.
        before_vote = client.bytes();
        vote(next++);
      }));
      voted.push_back(turn.back() - before_vote);
      received.push_back(client.received());
    }
    // The three medians are taken separately, so they may come from different turns and need not
    // add up.
    bytes.student = Median(turn);
    bytes.student_received = Median(received);
    bytes.vote = Median(voted);
  };
  for (const Booth& booth : booths) {
    turns(booth.client, booth.roll, booth.bytes,
          [&](size_t voter) { booth.client.Send(school.VoteRequest(voter)); });
  }
  // Without a channel there are no sealed turns. The report leaves those rows out when their bytes
  // are 0.
  if (sealed) {
    turns(sealed_client, kBoothMarks, costs.sealed, [&](size_t voter) {
      sealed_client.Send(SealedVote(*sealed, school, voter, ballot).request);
    });
  }
  return costs;
}

// Uses up the remaining voters through VoteStorm and drops its summary. The result is the number
// of voters attempted, including those whose vote failed. The start is clamped because the counter
// may already be past the last voter.
size_t CastTheRest(int port, const School& school, NextVoter& next, int stations) {
  const size_t first = std::min(next.load(), school.voters.size());
  VoteStorm(port, school, next, stations, school.voters.size() - first);
  return school.voters.size() - first;
}

Summary Reads(int port, const ReadOptions& options) {
  Samples samples;
  std::atomic<size_t> sent = 0;
  const double cpu_before = CpuMs(options.pid);
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options.seconds));
  // One request is built up front and shared by the clients, which only read it.
  HttpRequest request = Get(options.target, options.cookie);
  for (auto& header : ChromiumFetchHeaders(port, true)) request.headers.push_back(header);
  int expected_status = options.expected_status;
  if (options.revalidate) {
    // Fetches the target once to learn its current ETag. The timed requests then send it back, and
    // a 304 counts as success, so a full reply would show as a failure.
    request.headers.emplace_back("If-None-Match", testing::Fetch(port, request).Header("ETag"));
    expected_status = 304;
  }
  OnThreads(options.clients, [&](int) {
    std::unique_ptr<HttpConnection> connection;
    // Ends at the deadline or after `limit` requests over all clients, whichever comes first. The
    // deadline is checked before a request is sent, so one already under way is finished and
    // counted.
    while (Clock::now() < end && sent++ < options.limit) {
      Timed(connection, port, request, samples, expected_status);
    }
  });
  Summary summary = samples.Summarize(SecondsSince(start));
  if (summary.count > 0) summary.cpu_ms = (CpuMs(options.pid) - cpu_before) / summary.count;
  return summary;
}

}  // namespace pelmora::bench
