// The server's own share of a request: writing a large JSON reply with the
// safe escapes, and routing to a front-end file or the index page.
#include <benchmark/benchmark.h>

#include <string>

#include "http/json_writer.h"
#include "http/router.h"

namespace pelmora::http {
namespace {

// A ballot as a station reads it: 60 candidates, each with a 50 KB photo
// sent as a data URL, and names with accents and ampersands.
ordered_json LargeBallot() {
  const std::string photo = "data:image/jpeg;base64," + std::string(50 * 1024 * 4 / 3, 'Q');
  ordered_json candidates = ordered_json::array();
  for (int i = 0; i < 60; ++i) {
    candidates.push_back({{"id", "c" + std::to_string(i)},
                          {"name", "María José & Núñez <" + std::to_string(i) + ">"},
                          {"photo", photo}});
  }
  return Assembled({{"title", "Elección 2026"}, {"open", true}, {"candidates", candidates}});
}

void BM_WriteLargeBallot(benchmark::State& state) {
  const ordered_json ballot = LargeBallot();
  for (auto _ : state) {
    Response response;
    writeJSON(response, 200, ballot);
    benchmark::DoNotOptimize(response.body.data());
    state.SetBytesProcessed(state.bytes_processed() + response.body.size());
  }
}
BENCHMARK(BM_WriteLargeBallot)->Unit(benchmark::kMillisecond);

// A roll of 5,000 students, the largest list the panel reads.
void BM_WriteRoll(benchmark::State& state) {
  ordered_json students = ordered_json::array();
  for (int i = 0; i < 5000; ++i) {
    ordered_json student;
    student["id"] = "0123456789abcdef";
    student["name"] = "Estudiante Número " + std::to_string(i);
    student["grade"] = "Sexto";
    student["course"] = "6-" + std::to_string(i % 8);
    student["hasVoted"] = i % 3 == 0;
    students.push_back(std::move(student));
  }
  for (auto _ : state) {
    Response response;
    writeJSON(response, 200, students);
    benchmark::DoNotOptimize(response.body.data());
  }
}
BENCHMARK(BM_WriteRoll)->Unit(benchmark::kMillisecond);

const std::string kScript(400 * 1024, 'x');
const WebFile kSite[] = {
    {"assets/index-3f2a.css", "body{}"},
    {"assets/index-3f2a.js", kScript},
    {"index.html", "<!doctype html><div id=\"root\"></div>"},
    {"lexend.woff2", "wOF2"},
};

void BM_Route(benchmark::State& state, const char* path) {
  Router router{WebTree(kSite)};
  router.Handle("/api/session", [](const Request&, Response& response) { response.body = "{}"; });
  Request request;
  request.method = "GET";
  request.path = path;
  for (auto _ : state) {
    Response response;
    router.Dispatch(request, response);
    benchmark::DoNotOptimize(response.body.data());
  }
}
BENCHMARK_CAPTURE(BM_Route, api, "/api/session");
BENCHMARK_CAPTURE(BM_Route, script, "/assets/index-3f2a.js");
BENCHMARK_CAPTURE(BM_Route, page, "/votar");
BENCHMARK_CAPTURE(BM_Route, redirect, "//api/./session");

}  // namespace
}  // namespace pelmora::http
