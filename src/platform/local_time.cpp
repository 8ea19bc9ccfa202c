// The local calendar time, from the platform's offset and the civil calendar
// of std::chrono, so that no platform's localtime is needed.
#include <chrono>

#include "platform/platform.h"

namespace pelmora::platform {

LocalTime LocalTimeAt(std::time_t when) {
  using namespace std::chrono;
  const int offset = LocalUtcOffsetSeconds(when);
  const sys_seconds wall{seconds{static_cast<long long>(when) + offset}};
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

}  // namespace pelmora::platform
