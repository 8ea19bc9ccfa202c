/*
 * Checks the two time helpers of the store: now(), which writes a timestamp, and parseTime(),
 * which turns a stored text into one normal form or into nothing. The two must agree, since a text
 * from now() has to come back from parseTime() unchanged.
 */
#include <gtest/gtest.h>

#include <regex>

#include "store/store.h"

namespace pelmora::store {
namespace {

TEST(TimeTest, NowIsLocalTimeWithWholeSecondsAndItsZone) {
  std::string text = now();
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2}))")))
      << text;
  EXPECT_EQ(parseTime(text, true), text);
}

TEST(TimeTest, StoredTextsAreNormalisedOrRejected) {
  // When present is false the result is empty, even if stored holds a valid time.
  struct Case {
    const char* stored;
    bool present;
    std::optional<std::string> expected;
  };
  // The offset is kept, not converted to UTC; only a zero offset of either sign becomes Z.
  // Fractions of a second are dropped, so 09:30:00.987+05:30 gives 09:30:00+05:30. 29 February
  // passes in 2024, a leap year, and fails in 2025.
  const Case cases[] = {
      {"2026-08-15T09:30:00-05:00", true, "2026-08-15T09:30:00-05:00"},
      {"2026-08-15T09:30:00Z", true, "2026-08-15T09:30:00Z"},
      {"2026-08-15T09:30:00+00:00", true, "2026-08-15T09:30:00Z"},
      {"2026-08-15T09:30:00-00:00", true, "2026-08-15T09:30:00Z"},
      {"2026-08-15T09:30:00.987+05:30", true, "2026-08-15T09:30:00+05:30"},
      {"2024-02-29T23:59:59Z", true, "2024-02-29T23:59:59Z"},
      {"2026-08-15T09:30:00Z", false, std::nullopt},
      {"", true, std::nullopt},
      {"ayer", true, std::nullopt},
      {"2026-08-15 09:30:00Z", true, std::nullopt},
      {"2026-08-15T09:30:00", true, std::nullopt},
      {"2026-08-15T09:30Z", true, std::nullopt},
      {"2026-08-15T09:30:00.Z", true, std::nullopt},
      {"2026-08-15T09:30:00+0500", true, std::nullopt},
      {"2026-08-15T09:30:00Z ", true, std::nullopt},
      {"2026-13-01T00:00:00Z", true, std::nullopt},
      {"2025-02-29T00:00:00Z", true, std::nullopt},
      {"2026-08-15T24:00:00Z", true, std::nullopt},
      {"2026-08-15T09:60:00Z", true, std::nullopt},
      {"2026-08-15T09:30:60Z", true, std::nullopt},
      {"2026-08-15T09:30:00+24:00", true, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.stored);
    EXPECT_EQ(parseTime(test.stored, test.present), test.expected);
  }
}

}  // namespace
}  // namespace pelmora::store
