// The local calendar time, from the platform's offset and the civil calendar
// of std::chrono, so that no platform's localtime is needed.
#include <chrono>
#include <cstdio>

#include "platform/platform.h"

namespace pelmora::platform {

// Shifts a UTC time by the zone's offset at that moment, splits the sum with the civil calendar as
// if it were UTC, and prints the fields beside the offset that was added.
LocalTime LocalTimeAt(std::time_t when) {
  using namespace std::chrono;
  const int offset = LocalUtcOffsetSeconds(when);
  const sys_seconds wall{seconds{static_cast<long long>(when) + offset}};
  // floor rounds towards the past, so the time of day stays non-negative before 1970 too: a wall
  // time of -1 gives 31 December 1969, 23:59:59.
  const sys_days day = floor<days>(wall);
  const year_month_day date{day};
  const hh_mm_ss clock{wall - day};
  LocalTime local;
  local.year = static_cast<int>(date.year());
  local.month = static_cast<int>(static_cast<unsigned>(date.month()));
  local.day = static_cast<int>(static_cast<unsigned>(date.day()));
  local.hour = static_cast<int>(clock.hours().count());
  local.minute = static_cast<int>(clock.minutes().count());
  local.second = static_cast<int>(clock.seconds().count());
  local.utc_offset_seconds = offset;
  return local;
}

std::string Rfc3339(const LocalTime& local) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.year, local.month,
                local.day, local.hour, local.minute, local.second);
  const int minutes = local.utc_offset_seconds / 60;
  if (minutes == 0) return std::string(text) + "Z";
  // The sign is written apart, as / and % would each keep it: -12600 seconds is -210 minutes,
  // split as 210 into "-03:30".
  const int whole = minutes < 0 ? -minutes : minutes;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", minutes < 0 ? '-' : '+', whole / 60, whole % 60);
  return std::string(text) + zone;
}

std::string LocalTimeText(std::time_t when) { return Rfc3339(LocalTimeAt(when)); }

}  // namespace pelmora::platform
