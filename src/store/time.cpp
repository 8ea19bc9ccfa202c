/*
 * Parses stored timestamps into time values and supplies the text for the current moment. Parsing
 * is one left-to-right scan: a single cursor passes by reference through the helpers, which move
 * it only on success, and the first mismatch ends the scan with no value. Calendar and clock
 * ranges are checked once the whole shape has matched, and the platform layer then builds the
 * result.
 */
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "store/store.h"

namespace pelmora::store {
namespace {

// Reads exactly `count` decimal digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, size_t& pos, size_t count) {
  // Checked before any indexing, so a text cut short yields no value instead of a read past its
  // end.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, size_t& pos, char wanted) {
  if (pos >= text.size() || text[pos] != wanted) return false;
  ++pos;
  return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, since it indexes the table directly.
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

struct ParsedTime {
  int year, month, day, hour, minute, second;
  int offset_seconds;
};

std::optional<ParsedTime> parseRfc3339(std::string_view text) {
  ParsedTime t{};
  size_t pos = 0;
  auto year = digits(text, pos, 4);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  auto month = digits(text, pos, 2);
  if (!month || !expect(text, pos, '-')) return std::nullopt;
  auto day = digits(text, pos, 2);
  if (!day || !expect(text, pos, 'T')) return std::nullopt;
  auto hour = digits(text, pos, 2);
  if (!hour || !expect(text, pos, ':')) return std::nullopt;
  auto minute = digits(text, pos, 2);
  if (!minute || !expect(text, pos, ':')) return std::nullopt;
  auto second = digits(text, pos, 2);
  if (!second) return std::nullopt;
  // Fractional digits are checked but dropped: "10:00:07.95Z" keeps second 7.
  if (pos < text.size() && text[pos] == '.') {
    size_t first = ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == first) return std::nullopt;  // a fraction needs at least one digit
  }
  if (expect(text, pos, 'Z')) {
    t.offset_seconds = 0;
  } else {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
    int sign = text[pos++] == '-' ? -1 : 1;
    auto offset_hours = digits(text, pos, 2);
    if (!offset_hours || !expect(text, pos, ':')) return std::nullopt;
    auto offset_minutes = digits(text, pos, 2);
    if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59) return std::nullopt;
    // "-05:30" gives -1 * (5 * 3600 + 30 * 60) = -19800.
    t.offset_seconds = sign * (*offset_hours * 3600 + *offset_minutes * 60);
  }
  if (pos != text.size()) return std::nullopt;
  // The month test must precede daysInMonth, whose table lookup relies on it. Day 29 of February
  // 2023 fails here, and so does a leap second written as 60.
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  t.year = *year;
  t.month = *month;
  t.day = *day;
  t.hour = *hour;
  t.minute = *minute;
  t.second = *second;
  return t;
}

}  // namespace

std::string now() { return platform::LocalTimeText(std::time(nullptr)); }

std::optional<election::Time> parseTime(const std::string& text, bool present) {
  // Absent, empty and malformed text all end as no value, so a caller can't tell them apart.
  if (!present || text.empty()) return std::nullopt;
  auto parsed = parseRfc3339(text);
  if (!parsed) return std::nullopt;
  return platform::Rfc3339({parsed->year, parsed->month, parsed->day, parsed->hour, parsed->minute,
                            parsed->second, parsed->offset_seconds});
}

}  // namespace pelmora::store
