// The request-body decoder: whatever bytes a client sends, decoding neither
// crashes nor accepts what it cannot write back. A decoded election, written
// as JSON and read again, comes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "election/json.h"

namespace {

using pelmora::election::ordered_json;

void Require(bool holds) {
  if (!holds) std::abort();
}

// Every getter that a handler uses on a decoded body.
void ReadEveryField(const ordered_json& value) {
  pelmora::election::FieldReader reader(value);
  reader.Text("user");
  reader.Integer("id");
  reader.Flag("open");
  reader.TextMap("choices");
  reader.Courses("courses");
  reader.Students("students");
}

void RoundTrip(const pelmora::election::Election& election) {
  const std::string written = pelmora::election::ToJson(election).dump();
  std::optional<ordered_json> again = pelmora::election::ParseBody(written);
  Require(again.has_value());
  std::optional<pelmora::election::Election> reread = pelmora::election::ElectionFromJson(*again);
  Require(reread.has_value());
  Require(pelmora::election::ToJson(*reread).dump() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::optional<ordered_json> value = pelmora::election::ParseBody(body);
  if (!value) return 0;
  ReadEveryField(*value);
  if (std::optional<pelmora::election::Election> election =
          pelmora::election::ElectionFromJson(*value)) {
    RoundTrip(*election);
  }
  return 0;
}
