// What sealing the air costs the program for each ballot: opening a sealed
// vote (the HPKE key schedule with one X25519, then the open), checking its
// channel header, and sealing the reply back, beside the same ballot sent
// plain. The ballots go through the route table as the server hands them
// over, from this computer's address, and are padded as a booth pads them
// (1,024 bytes of plaintext for this election). The booth's own sealing is
// done outside the timed part, in batches.
//
// Two pairs: a ballot for a student who has voted already (refused 409
// before anything is written: the program's CPU alone), and a counted
// ballot on a file in memory (/dev/shm where there is one), so that the
// disk's sync, which the vote storm measures, is left out.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/api.h"
#include "auth/auth.h"
#include "auth/channels.h"
#include "auth/hpke.h"
#include "auth/sealing.h"
#include "db/db.h"
#include "harness/sealed_client.h"
#include "http/router.h"
#include "http/web.h"
#include "platform/platform.h"
#include "store/store.h"

namespace pelmora::api {
namespace {

using nlohmann::json;
using testing::DeviceChannel;
using testing::SealedKey;
using testing::SealedRequest;

constexpr const char* kThisComputer = "127.0.0.1:40000";
constexpr const char* kVotePath = "/api/vote";
constexpr size_t kPadTo = 1024;  // what VotePadTo gives for this election's longest ballot
constexpr int kPositions = 12;
constexpr int kCandidates = 6;
// A student for every counted ballot of one run (the iterations are fixed
// below), and one more.
constexpr int kCountedBallots = 2000;
constexpr int kStudents = kCountedBallots + 1;

std::filesystem::path MemoryFolder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A file with an open election of 12 positions of 6 candidates, a roll of
// kStudents, and a paired booth on this computer; its route table.
class Rig {
 public:
  Rig() {
    std::string pattern = (MemoryFolder() / "seal-bench-XXXXXX").string();
    folder_.path = mkdtemp(pattern.data());
    auto database = db::Open((folder_.path / "pelmora.db").string());
    store_ = std::make_shared<store::Store>(database.value());
    std::vector<election::Position> positions;
    for (int p = 1; p <= kPositions; ++p) {
      election::Position position{"p" + std::to_string(p), "Cargo " + std::to_string(p), "all", {}};
      for (int c = 1; c <= kCandidates; ++c) {
        const std::string id = position.ID + "-" + std::to_string(c);
        position.Candidates.push_back({id, "Candidata " + id, "", "", ""});
      }
      positions.push_back(std::move(position));
    }
    (void)store_->SetBasics("Consejo", positions, false);
    std::vector<election::Student> roll;
    for (int s = 0; s < kStudents; ++s) {
      roll.push_back({"", "6", "6-01", "Estudiante " + std::to_string(s), false});
    }
    (void)store_->ImportRoll(roll);
    (void)store_->SetOpen(true);
    for (const election::Student& student :
         store_->GetRoll().value_or(std::vector<election::Student>{})) {
      students_.push_back(student.ID);
    }
    api_ = std::make_unique<Api>(store_, std::make_shared<auth::Manager>(database.value()));
    router_ = std::make_unique<http::Router>(http::WebTree(std::span<const http::WebFile>()));
    api_->RegisterRoutes(*router_);
    key_ = SealedKey::FromReply(Dispatch("GET", "/api/key", "").Body());
    Pair();
  }

  bool ready() const { return key_.has_value() && !channel_.id.empty() && !students_.empty(); }

  http::Response Dispatch(const std::string& method, const std::string& path, std::string body,
                          const std::string& channel = "") {
    http::Request request;
    request.method = method;
    request.path = path;
    request.body = std::move(body);
    request.remote_addr = kThisComputer;
    request.headers = {{"Host", "127.0.0.1:8080"}, {"Content-Type", "application/json"}};
    if (!channel.empty()) request.headers.emplace_back("Pelmora-Channel", channel);
    http::Response response;
    router_->Dispatch(request, response);
    return response;
  }

  // The body of a ballot for student `index`, every position chosen.
  std::string Ballot(size_t index) const {
    json choices = json::object();
    for (int p = 1; p <= kPositions; ++p) {
      const std::string id = "p" + std::to_string(p);
      choices[id] = id + "-" + std::to_string(1 + (index + p) % kCandidates);
    }
    return json{{"studentId", students_.at(index)}, {"choices", choices}}.dump();
  }

  // That ballot sealed as the booth sends it, on the booth's channel.
  SealedRequest Sealed(size_t index) {
    const std::string body = Ballot(index);
    return *key_->Seal("POST", kVotePath, body, channel_.Header("POST", kVotePath, body), kPadTo);
  }

  DeviceChannel& channel() { return channel_; }

 private:
  void Pair() {
    if (!key_) return;
    std::string secret(32, '\0');
    if (!platform::RandomBytes(reinterpret_cast<uint8_t*>(secret.data()), secret.size())) return;
    std::optional<SealedRequest> hello = key_->Seal(
        "POST", "/api/station/pair", json{{"secret", platform::Base64Url(secret)}}.dump());
    std::optional<testing::InnerReply> reply =
        hello->Open(Dispatch("POST", "/api/sealed", hello->body()).Body());
    if (reply && reply->headers.contains("pelmora-channel")) {
      channel_ = hello->ChannelOf(reply->headers["pelmora-channel"]);
    }
  }

  // First, so that it goes last, after the router, the API and the store.
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder_;
  std::shared_ptr<store::Store> store_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<http::Router> router_;
  std::optional<SealedKey> key_;
  DeviceChannel channel_;
  std::vector<std::string> students_;
};

// Times `send(prepared)` for the items that `prepare(0)`, `prepare(1)`, ...
// make; the preparing, and the check that each answer was `expected`
// (`status(prepared, answer)`), run untimed, once per batch of `batch`.
template <typename Prepare, typename Send, typename Status>
void Batched(benchmark::State& state, size_t batch, int expected, Prepare prepare, Send send,
             Status status) {
  using Prepared = decltype(prepare(size_t{0}));
  using Answer = decltype(send(std::declval<const Prepared&>()));
  std::vector<Prepared> ready;
  std::vector<Answer> answers;
  size_t next = 0;
  auto check = [&] {
    for (size_t i = 0; i < answers.size(); ++i) {
      const int got = status(ready[i], answers[i]);
      if (got != expected) {
        state.SkipWithError(("answered " + std::to_string(got)).c_str());
        return false;
      }
    }
    return true;
  };
  for (auto _ : state) {
    if (answers.size() == ready.size()) {
      state.PauseTiming();
      const bool ok = check();
      ready.clear();
      answers.clear();
      // No more than the run asks for: a counted ballot needs a student.
      const size_t count =
          std::min<size_t>(batch, static_cast<size_t>(state.max_iterations) - next);
      for (size_t i = 0; ok && i < count; ++i) ready.push_back(prepare(next + i));
      next += count;
      state.ResumeTiming();
      if (!ok) break;
    }
    answers.push_back(send(ready[answers.size()]));
  }
  check();
}

// The inner status of a sealed reply; 0 when it does not open.
int InnerStatus(const SealedRequest& sealed, const http::Response& outer) {
  std::optional<testing::InnerReply> inner = sealed.Open(outer.Body());
  return outer.status == 200 && inner ? inner->status : 0;
}

// A ballot as the booth sent it before the seal, and as it sends it now.
struct Plain {
  static constexpr size_t kBatch = 1024;
  static std::string Prepare(Rig& rig, size_t index) { return rig.Ballot(index); }
  static http::Response Send(Rig& rig, const std::string& ballot) {
    return rig.Dispatch("POST", kVotePath, ballot);
  }
  static int Status(const std::string&, const http::Response& reply) { return reply.status; }
};
struct Sealed {
  static constexpr size_t kBatch = 64;  // each costs the booth two X25519
  static SealedRequest Prepare(Rig& rig, size_t index) { return rig.Sealed(index); }
  static http::Response Send(Rig& rig, const SealedRequest& request) {
    return rig.Dispatch("POST", "/api/sealed", request.body());
  }
  static int Status(const SealedRequest& request, const http::Response& reply) {
    return InnerStatus(request, reply);
  }
};

// Every ballot for `student(i)`, answered `expected`.
template <typename Form, typename Student>
void Ballots(benchmark::State& state, Rig& rig, int expected, Student student) {
  Batched(
      state, Form::kBatch, expected, [&](size_t i) { return Form::Prepare(rig, student(i)); },
      [&](const auto& prepared) { return Form::Send(rig, prepared); },
      [&](const auto& prepared, const http::Response& reply) {
        return Form::Status(prepared, reply);
      });
}

template <typename Form>
void BM_VoteRefused(benchmark::State& state) {
  Rig rig;
  if (!rig.ready() || rig.Dispatch("POST", kVotePath, rig.Ballot(0)).status != 200) {
    return state.SkipWithError("the rig did not start");
  }
  Ballots<Form>(state, rig, 409, [](size_t) { return 0; });
}
BENCHMARK_TEMPLATE(BM_VoteRefused, Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_VoteRefused, Sealed)->Unit(benchmark::kMicrosecond);

template <typename Form>
void BM_VoteCounted(benchmark::State& state) {
  Rig rig;
  if (!rig.ready()) return state.SkipWithError("the rig did not start");
  Ballots<Form>(state, rig, 200, [](size_t i) { return i; });
}
BENCHMARK_TEMPLATE(BM_VoteCounted, Plain)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kCountedBallots);
BENCHMARK_TEMPLATE(BM_VoteCounted, Sealed)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kCountedBallots);

// The program's first step with a sealed vote, alone: the key schedule from
// the booth's encapsulated key (one X25519) and the open of 1,024 bytes.
void BM_OpenSealedVote(benchmark::State& state) {
  std::optional<auth::hpke::KeyPair> program = auth::hpke::GenerateKeyPair();
  std::optional<auth::hpke::Sender> booth =
      auth::hpke::SetupBaseS(program->public_key, auth::kSealedRequestInfo);
  const std::string ct = booth->context.Seal("", std::string(kPadTo, ' '));
  for (auto _ : state) {
    std::optional<auth::hpke::Context> context =
        auth::hpke::SetupBaseR(booth->enc, *program, auth::kSealedRequestInfo);
    std::optional<std::string> plaintext = context->Open("", ct);
    benchmark::DoNotOptimize(plaintext);
  }
}
BENCHMARK(BM_OpenSealedVote)->Unit(benchmark::kMicrosecond);

// Checking one channel header of a ballot (its body hashed, the code, the
// window), among the channels of 40 booths and 20 sessions.
void BM_CheckChannelHeader(benchmark::State& state) {
  auth::Channels channels;
  std::array<uint8_t, 32> key{};
  for (int i = 0; i < 60; ++i) {
    key[0] = static_cast<uint8_t>(i);
    auth::ChannelOwner owner;
    if (i < 40) {
      owner.station_address = "10.0.0." + std::to_string(i);
      owner.station_verifier = "v" + std::to_string(i);
    } else {
      owner.session_token = "t" + std::to_string(i);
    }
    (void)channels.Open(key, owner);
  }
  key[0] = 99;
  auth::ChannelOwner booth{"", "127.0.0.1", "v"};
  DeviceChannel channel{*channels.Open(key, booth), key};
  const std::string body =
      R"({"choices":{"p1":"p1-1","p10":"p10-2","p11":"p11-3","p12":"p12-4","p2":"p2-5",)"
      R"("p3":"p3-6","p4":"p4-1","p5":"p5-2","p6":"p6-3","p7":"p7-4","p8":"p8-5","p9":"p9-6"},)"
      R"("studentId":"1b60bfc9ca16b64b"})";
  Batched(
      state, 4096, 200, [&](size_t) { return channel.Header("POST", kVotePath, body); },
      [&](const std::string& header) { return channels.Verify(header, "POST", kVotePath, body); },
      [](const std::string&, const auth::Channels::Check& check) {
        return check.verdict == auth::Channels::Verdict::kProven ? 200 : 401;
      });
}
BENCHMARK(BM_CheckChannelHeader);

}  // namespace
}  // namespace pelmora::api
