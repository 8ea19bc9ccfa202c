// The zone comes from the system: ctest runs this with TZ=America/Bogota,
// which Wine turns into the Windows time zone the program reads.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

bool RunsInBogota() {
  const char* zone = std::getenv("TZ");
  return zone != nullptr && std::string(zone) == "America/Bogota";
}

TEST(LocalTimeTest, GivesBogotaWallClockAndOffset) {
  if (!RunsInBogota()) GTEST_SKIP() << "run with TZ=America/Bogota";
  // 2023-11-14 22:13:20 UTC.
  const LocalTime local = LocalTimeAt(1700000000);
  EXPECT_EQ(local.utc_offset_seconds, -5 * 3600);
  EXPECT_EQ(
      (std::array{local.year, local.month, local.day, local.hour, local.minute, local.second}),
      (std::array{2023, 11, 14, 17, 13, 20}));
}

TEST(LocalTimeTest, CrossesMidnightAndYearEndBackwards) {
  if (!RunsInBogota()) GTEST_SKIP() << "run with TZ=America/Bogota";
  // 2024-01-01 03:00:00 UTC is still New Year's Eve in Bogotá.
  const LocalTime local = LocalTimeAt(1704078000);
  EXPECT_EQ((std::array{local.year, local.month, local.day, local.hour}),
            (std::array{2023, 12, 31, 22}));
}

}  // namespace
}  // namespace pelmora::platform
