// What a booth's "/api/station" costs the server: today's reply, and the
// poll of a booth that waits for the jury's check-in, which asks every 2 s
// and is answered 304 while nobody is checked in there. Bytes are those of
// the reply's body and headers as the transport would send them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "api/api.h"
#include "auth/auth.h"
#include "db/db.h"
#include "http/router.h"
#include "http/web.h"
#include "store/store.h"

namespace pelmora::api {
namespace {

constexpr const char* kStation = "10.231.0.2";

// A real file with an open election, the option as asked, and one station.
class Rig {
 public:
  explicit Rig(bool check_in) {
    std::string pattern = (std::filesystem::temp_directory_path() / "station-poll-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    auto database = db::Open((folder_ / "pelmora.db").string());
    store_ = std::make_shared<store::Store>(database.value());
    election::Position position{"p", "Personero", "all", {{"c", "Ana", "", "", ""}}};
    (void)store_->SetBasics("Consejo", {position}, check_in);
    (void)store_->ImportRoll({{"", "6", "A", "Eva", false}});
    (void)store_->EnableStation(kStation, "Aula 1");
    (void)store_->SetOpen(true);
    api_ = std::make_unique<Api>(store_, std::make_shared<auth::Manager>(database.value()));
    router_ = std::make_unique<http::Router>(http::WebTree(std::span<const http::WebFile>()));
    api_->RegisterRoutes(*router_);
  }
  ~Rig() {
    router_.reset();
    api_.reset();
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  http::Response Poll(const std::string& etag) {
    http::Request request;
    request.method = "GET";
    request.path = "/api/station";
    request.remote_addr = std::string(kStation) + ":40000";
    if (!etag.empty()) request.headers.push_back({"If-None-Match", etag});
    http::Response response;
    router_->Dispatch(request, response);
    return response;
  }

 private:
  std::filesystem::path folder_;
  std::shared_ptr<store::Store> store_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<http::Router> router_;
};

size_t SentBytes(const http::Response& response) {
  size_t bytes = response.Body().size();
  for (const auto& [name, value] : response.headers) bytes += name.size() + value.size() + 4;
  return bytes;
}

void Measure(benchmark::State& state, bool check_in) {
  Rig rig(check_in);
  // A waiting booth holds the tag of its last answer, as the browser does.
  std::string etag = check_in ? std::string(rig.Poll("").Header("ETag")) : "";
  size_t bytes = 0;
  for (auto _ : state) {
    http::Response response = rig.Poll(etag);
    bytes = SentBytes(response);
    benchmark::DoNotOptimize(response.status);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_StationPollToday(benchmark::State& state) { Measure(state, false); }
BENCHMARK(BM_StationPollToday)->Unit(benchmark::kMicrosecond);

void BM_StationPollWaitingForTheJury(benchmark::State& state) { Measure(state, true); }
BENCHMARK(BM_StationPollWaitingForTheJury)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmora::api
