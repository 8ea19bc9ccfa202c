/*
 * Checks the local UTC offset under two zones set through TZ, which belongs to the whole process
 * and is therefore put back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

TEST(LocalUtcOffsetTest, FollowsTheLocalTimeZone) {
  const char* saved = getenv("TZ");
  // Copied because setenv may invalidate the text that getenv returned.
  std::string previous = saved != nullptr ? saved : "";
  // POSIX counts westward, so 5 means UTC-5 and -5:30 means UTC+5:30.
  setenv("TZ", "<-05>5", 1);
  tzset();
  EXPECT_EQ(LocalUtcOffsetSeconds(1700000000), -5 * 3600);
  setenv("TZ", "<+0530>-5:30", 1);
  tzset();
  EXPECT_EQ(LocalUtcOffsetSeconds(1700000000), 5 * 3600 + 1800);
  if (saved != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace pelmora::platform
