// Station health: when each enabled station was last seen, and the bounded
// memory behind it.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "api/api_fixture.h"
#include "api/sightings.h"

namespace pelmora::api::testing {
namespace {

using std::chrono::seconds;
using HealthTest = ApiTest;

// Seconds since the epoch of a stored time text ("...T10:15:00-05:00" or "...Z").
std::time_t Epoch(const std::string& text) {
  static const std::regex kForm(
      R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|([+-])(\d{2}):(\d{2})))");
  std::smatch m;
  EXPECT_TRUE(std::regex_match(text, m, kForm)) << text;
  if (m.empty()) return 0;
  namespace c = std::chrono;
  c::sys_days date = c::year(std::stoi(m[1])) / std::stoi(m[2]) / std::stoi(m[3]);
  c::sys_seconds moment =
      date + c::hours(std::stoi(m[4])) + c::minutes(std::stoi(m[5])) + c::seconds(std::stoi(m[6]));
  std::time_t as_utc = c::system_clock::to_time_t(moment);
  if (m[7] == "Z") return as_utc;
  int offset = std::stoi(m[9]) * 3600 + std::stoi(m[10]) * 60;
  return m[8] == "-" ? as_utc + offset : as_utc - offset;
}

TEST_F(HealthTest, EachEnabledStationShowsWhenItLastPassedTheGuardOrAskedForItsState) {
  SetUpElection();
  const std::string kAsker = "10.0.0.21", kVoter = "10.0.0.22", kSilent = "10.0.0.23";
  // Refused before it was enabled: a refusal is no sign of life.
  EXPECT_EQ(Call("GET", "/api/ballot", "", Who::kNobody, kSilent + ":1").status, 403);
  for (const std::string& ip : {kAsker, kVoter, kSilent}) {
    ASSERT_TRUE(store_->EnableStation(ip, "").ok());
  }
  Call("GET", "/api/station", "", Who::kNobody, kAsker + ":1");
  now_ += seconds(30);
  EXPECT_EQ(Call("GET", "/api/roll", "", Who::kNobody, kVoter + ":2").status, 200);
  Call("GET", "/api/station", "", Who::kNobody, "10.0.0.99:3");  // not a station: not listed
  now_ += seconds(100);

  Reply health = Call("GET", "/api/stations/health", "", Who::kOperator);
  ASSERT_EQ(health.status, 200);
  json stations = health.value["stations"];
  ASSERT_EQ(stations.size(), 3u);
  std::time_t now = Epoch(health.value["now"]);
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)), 5);
  EXPECT_EQ(stations[0]["ip"], kAsker);
  EXPECT_EQ(now - Epoch(stations[0]["lastSeen"]), 130);
  EXPECT_EQ(stations[1]["ip"], kVoter);
  EXPECT_EQ(now - Epoch(stations[1]["lastSeen"]), 100);
  EXPECT_EQ(
      stations[2],
      json({{"ip", kSilent}, {"lastSeen", nullptr}, {"otherDevice", false}, {"paired", false}}));
  // Same zone and form as the election's stored times.
  std::string stored_zone = store::now().substr(19);
  EXPECT_EQ(health.value["now"].get<std::string>().substr(19), stored_zone);

  // A removed station leaves the health list with the station list.
  ASSERT_TRUE(store_->RemoveStation(kAsker).ok());
  EXPECT_EQ(Call("GET", "/api/stations/health", "", Who::kAdmin).value["stations"].size(), 2u);
}

TEST_F(HealthTest, HealthAnswersItsStatusesBehindTheOperatorGuard) {
  ExpectStatuses("/api/stations/health", {{"GET", "", 401, "inicia sesión"}}, Who::kNobody,
                 kLoopback);
  ExpectStatuses("/api/stations/health", {{"GET", "", 403, "no tienes permiso para esta acción"}},
                 Who::kJuror);
  ExpectStatuses("/api/stations/health",
                 {
                     {"GET", "", 200, ""},
                     {"POST", "{}", 405, "método no permitido"},
                     {"DELETE", "", 405, "método no permitido"},
                 },
                 Who::kOperator);
  EXPECT_EQ(Call("GET", "/api/stations/health", "", Who::kAdmin).value["stations"], json::array());
}

TEST(SightingsTest, KeepsTheLatestTimeAndForgetsTheOldestWhenFull) {
  using TimePoint = Sightings::TimePoint;
  const TimePoint t0{};
  Sightings sightings(3);
  sightings.Record("a", t0 + seconds(1));
  sightings.Record("b", t0 + seconds(2));
  sightings.Record("c", t0 + seconds(3));
  sightings.Record("a", t0 + seconds(4));  // "b" is now the oldest
  sightings.Record("a", t0 + seconds(2));  // a late answer does not go back in time
  sightings.Record("d", t0 + seconds(5));
  EXPECT_EQ(sightings.LastSeen("a"), t0 + seconds(4));
  EXPECT_EQ(sightings.LastSeen("b"), std::nullopt);
  EXPECT_EQ(sightings.LastSeen("c"), t0 + seconds(3));
  EXPECT_EQ(sightings.LastSeen("d"), t0 + seconds(5));

  // A flood of new addresses never holds more than the capacity.
  for (int i = 0; i < 1000; ++i) sightings.Record("x" + std::to_string(i), t0 + seconds(10 + i));
  int kept = 0;
  for (int i = 0; i < 1000; ++i) kept += sightings.LastSeen("x" + std::to_string(i)).has_value();
  EXPECT_EQ(kept, 3);
  EXPECT_EQ(sightings.LastSeen("x999"), t0 + seconds(1009));
}

}  // namespace
}  // namespace pelmora::api::testing
