#include "scenarios.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "browser.h"
#include "db/db.h"
#include "harness/live_school.h"
#include "harness/test_network.h"

namespace pelmora::bench {
namespace {

constexpr const char* kBoothBallot = "/api/ballot?fotos=enlaces";
// What a booth that holds the roll asks at every student's turn.
constexpr const char* kBoothMarks = "/api/roll/marks";

// Sends `request` on `connection`, opening a fresh one after a failure, and
// records the latency under `samples`.
HttpReply Timed(std::unique_ptr<HttpConnection>& connection, int port, const HttpRequest& request,
                Samples& samples, int expected_status = 200) {
  if (!connection || !connection->connected()) {
    connection = std::make_unique<HttpConnection>(port);
  }
  const auto start = Clock::now();
  HttpReply reply = connection->Send(request);
  samples.Add(Clock::now() - start, reply.status == expected_status);
  if (reply.status == 0) connection.reset();
  return reply;
}

HttpRequest Get(const std::string& target, const std::string& cookie) {
  HttpRequest request{.target = target};
  if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
  return request;
}

// Runs `work(thread index)` on `count` threads and waits for them all.
template <typename Work>
void OnThreads(int count, Work work) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(work, i);
  for (std::thread& thread : threads) thread.join();
}

void Booth(int port, const School& school, NextVoter& next, const MixOptions& options,
           Clock::time_point end, unsigned seed, std::map<std::string, Samples>& samples) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> pace(0.5 * options.seconds_per_student,
                                              1.5 * options.seconds_per_student);
  BrowserClient booth(port, "");
  // Booths start spread over one student's time, not in lock-step.
  std::this_thread::sleep_for(
      std::chrono::duration<double>(pace(random) - 0.5 * options.seconds_per_student));
  while (Clock::now() < end) {
    const auto vote_at = Clock::now() + std::chrono::duration<double>(pace(random));
    booth.Get("/api/station", &samples.at("/api/station"));
    booth.Get(kBoothBallot, &samples.at("/api/ballot"));
    booth.Get(kBoothMarks, &samples.at(kBoothMarks));
    std::this_thread::sleep_until(vote_at);  // the student reads and marks the ballot
    const size_t voter = next++;
    if (voter >= school.voters.size()) return;
    booth.Send(school.VoteRequest(voter), &samples.at("/api/vote"));
  }
}

void Panel(int port, const std::string& cookie, const MixOptions& options, Clock::time_point end,
           unsigned seed, std::map<std::string, Samples>& samples) {
  std::mt19937 random(seed);
  const auto period = std::chrono::duration<double>(options.panel_period);
  std::this_thread::sleep_for(period * std::uniform_real_distribution<double>(0, 1)(random));
  BrowserClient panel(port, cookie);
  while (Clock::now() < end) {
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
  std::thread panels([&] { PanelsUntil(port, cookie, options, done, samples); });
  // The panels settle into their pace before the guesses start.
  std::this_thread::sleep_for(std::chrono::duration<double>(options.panel_period * 2));
  const auto guesses_start = Clock::now();
  guess();
  result.seconds = SecondsSince(guesses_start);
  done = true;
  panels.join();
  result.panels = samples.Summarize(SecondsSince(start));
}

}  // namespace

GuessesResult SignInFlood(int port, const std::string& cookie, int guesses,
                          const MixOptions& options) {
  GuessesResult result{.label = std::to_string(guesses) + " wrong sign-ins from one device"};
  testing::TestNetwork network("guess");
  if (!network.failure().empty()) {
    result.skipped = network.failure();
    return result;
  }
  BesidePanels(port, cookie, options, result, [&] {
    std::vector<int> statuses =
        network.RepeatPost(port, "/api/login", R"({"user":"nadie","password":"mala"})", guesses);
    result.guesses = statuses.size();
    for (size_t i = 0; i < statuses.size(); ++i) {
      if (statuses[i] != 429) continue;
      ++result.refused;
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
      while (sent++ < attempts) {
        if (Timed(connection, port, request, ignored, 400).status == 429) ++refused;
      }
    });
  });
  result.guesses = attempts;
  result.refused = refused;
  return result;
}

Summary VoteStorm(int port, const School& school, NextVoter& next, int stations, size_t votes) {
  Samples samples;
  const size_t last = std::min(school.voters.size(), next.load() + votes);
  const auto start = Clock::now();
  OnThreads(stations, [&](int) {
    std::unique_ptr<HttpConnection> connection;
    for (size_t voter; (voter = next++) < last;) {
      Timed(connection, port, school.VoteRequest(voter), samples);
    }
  });
  next = last;  // each station drew one number past the last: those voters are still unused
  return samples.Summarize(SecondsSince(start));
}

Summary DurableTransactions(const std::filesystem::path& folder, size_t transactions, int choices) {
  Samples samples;
  Result<std::shared_ptr<db::Database>> database = db::Open((folder / "yardstick.db").string());
  if (!database.ok()) return {};
  const auto start = Clock::now();
  for (size_t i = 0; i < transactions; ++i) {
    const auto begin = Clock::now();
    db::Conn conn = database.value()->Lock();
    db::Transaction transaction(conn);
    bool ok = conn.Prepare("INSERT INTO votes(election_id) VALUES(1)").Run().ok();
    const int64_t ballot = conn.LastInsertRowId();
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
  for (const char* target : {"/api/station", "/api/ballot", kBoothMarks, "/api/vote",
                             "/api/results", "/api/participation", "/api/stations"}) {
    samples[target];
  }
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options.seconds));
  OnThreads(options.booths + options.panels, [&](int i) {
    if (i < options.booths) {
      Booth(port, school, next, options, end, 1000 + i, samples);
    } else {
      Panel(port, school.cookie, options, end, 2000 + i, samples);
    }
  });
  std::map<std::string, Summary> summaries;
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
  if (!value.is_object() || !value["positions"].is_array()) return;
  for (const auto& position : value["positions"]) {
    if (!position["candidates"].is_array()) continue;
    for (const auto& candidate : position["candidates"]) {
      std::string photo = candidate.value("photo", "");
      if (photo.starts_with("/api/")) booth.Get(photo);
    }
  }
}

size_t Median(std::vector<size_t> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

size_t Spent(BrowserClient& booth, const std::function<void()>& steps) {
  booth.ClearBytes();
  steps();
  return booth.bytes();
}

}  // namespace

WireCosts MeasureWire(int port, const School& school, NextVoter& next) {
  WireCosts costs;
  testing::SetVotingOpen(port, school.cookie, false);
  BrowserClient now(port, ""), before(port, "", false);
  BrowserClient other(port, "");
  struct Booth {
    BrowserClient& client;
    const char* ballot;
    const char* roll;  // what the booth asks for the roll at each turn
    WireBytes& bytes;
  };
  const Booth booths[] = {{now, kBoothBallot, kBoothMarks, costs.now},
                          {before, "/api/ballot", "/api/roll", costs.before}};
  for (const Booth& booth : booths) {
    booth.bytes.first_poll = Spent(booth.client, [&] { Poll(booth.client, booth.ballot); });
    booth.bytes.waiting_poll = Spent(booth.client, [&] { Poll(booth.client, booth.ballot); });
  }
  testing::SetVotingOpen(port, school.cookie, true);
  for (const Booth& booth : booths) {
    booth.bytes.opening = Spent(booth.client, [&] { Poll(booth.client, booth.ballot); });
    // Then the booth reads the roll once, whole.
    booth.client.Get(booth.roll);
    booth.client.Get("/api/roll");
  }
  constexpr int kTurns = 20;
  for (const Booth& booth : booths) {
    std::vector<size_t> turns, received;
    for (int i = 0; i < kTurns; ++i) {
      other.Send(school.VoteRequest(next++));  // the marks have changed since
      turns.push_back(Spent(booth.client, [&] {
        booth.client.Get("/api/station");
        booth.client.Get(booth.roll);
        booth.client.Send(school.VoteRequest(next++));
      }));
      received.push_back(booth.client.received());
    }
    booth.bytes.student = Median(turns);
    booth.bytes.student_received = Median(received);
  }
  return costs;
}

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
  HttpRequest request = Get(options.target, options.cookie);
  for (auto& header : ChromiumFetchHeaders(port, true)) request.headers.push_back(header);
  int expected_status = options.expected_status;
  if (options.revalidate) {
    request.headers.emplace_back("If-None-Match", testing::Fetch(port, request).Header("ETag"));
    expected_status = 304;
  }
  OnThreads(options.clients, [&](int) {
    std::unique_ptr<HttpConnection> connection;
    while (Clock::now() < end && sent++ < options.limit) {
      Timed(connection, port, request, samples, expected_status);
    }
  });
  Summary summary = samples.Summarize(SecondsSince(start));
  if (summary.count > 0) summary.cpu_ms = (CpuMs(options.pid) - cpu_before) / summary.count;
  return summary;
}

}  // namespace pelmora::bench
