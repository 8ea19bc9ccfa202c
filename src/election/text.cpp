// Unicode trimming and lower-casing of UTF-8 text. Bytes that are not valid
// UTF-8 are never dropped or rewritten: a roll pasted from a spreadsheet in
// another encoding must still import, with its names as they came.
#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "election/election.h"

namespace pelmora::election {
namespace {

// The code points with the Unicode White_Space property (utf8proc has no
// such property, so the set is kept here).
constexpr std::array<utf8proc_int32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool IsWhiteSpace(utf8proc_int32_t code_point) {
  return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), code_point) != kWhiteSpace.end();
}

// One step through UTF-8 text: the code point at `pos` and its length in
// bytes; an invalid byte reads as code point -1 of length 1.
struct Step {
  utf8proc_int32_t code_point;
  size_t length;
};

Step Decode(const std::string& text, size_t pos) {
  utf8proc_int32_t code_point = -1;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + pos;
  utf8proc_ssize_t length =
      utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &code_point);
  if (length <= 0 || code_point < 0) return {-1, 1};
  return {code_point, static_cast<size_t>(length)};
}

// The length of the white-space character that starts at `pos`, or 0.
size_t SpaceAt(const std::string& text, size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
  Step step = Decode(text, pos);
  return IsWhiteSpace(step.code_point) ? step.length : 0;
}

// The length of the white-space character that ends just before `end`, or 0.
// A UTF-8 character is at most 4 bytes: its lead byte is among the last 4.
size_t SpaceBefore(const std::string& text, size_t begin, size_t end) {
  size_t start = end - 1;
  while (start > begin && end - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return SpaceAt(text, start) == end - start ? end - start : 0;
}

}  // namespace

// Only the ends are decoded: names are short, but a pasted cell may not be.
std::string TrimSpace(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end) {
    const size_t space = SpaceAt(text, begin);
    if (space == 0) break;
    begin += space;
  }
  while (end > begin) {
    const size_t space = SpaceBefore(text, begin, end);
    if (space == 0) break;
    end -= space;
  }
  return text.substr(begin, end - begin);
}

std::string ToLower(const std::string& text) {
  std::string lower;
  lower.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {  // the common case, without a table look-up
      lower.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
      ++pos;
      continue;
    }
    Step step = Decode(text, pos);
    if (step.code_point < 0) {
      lower.push_back(text[pos]);
    } else {
      utf8proc_uint8_t encoded[4];
      utf8proc_ssize_t length = utf8proc_encode_char(utf8proc_tolower(step.code_point), encoded);
      lower.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
    }
    pos += step.length;
  }
  return lower;
}

}  // namespace pelmora::election
