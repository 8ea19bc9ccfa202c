// Reading request bodies: the one decoder behind every handler of the API.
#include <utf8proc.h>

#include <cctype>
#include <limits>

#include "election/json.h"

namespace pelmora::election {
namespace {

// Deeper than any record of the API by far, and shallow enough that nothing
// that walks the parsed value recursively can run out of stack.
constexpr int kMaxDepth = 512;

// Builds the value like the library's own parser, and stops at too deep a
// nesting before it is ever built.
class DepthLimitedBuilder {
 public:
  // With exceptions off, a syntax error makes parse_error return false, so malformed text ends the
  // parse with false instead of a throw. The builder writes into `root` by reference, so `root`
  // must outlive it.
  explicit DepthLimitedBuilder(ordered_json& root) : dom_(root, /*allow_exceptions=*/false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(ordered_json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(ordered_json::number_unsigned_t value) {
    return dom_.number_unsigned(value);
  }
  bool number_float(ordered_json::number_float_t value, const std::string& text) {
    return dom_.number_float(value, text);
  }
  bool string(std::string& value) { return dom_.string(value); }
  bool binary(ordered_json::binary_t& value) { return dom_.binary(value); }
  bool key(std::string& value) { return dom_.key(value); }
  // Enter has to run before the library's handler: at the 513th open level it returns false, the
  // container is never created, and the false stops sax_parse.
  bool start_object(std::size_t size) { return Enter() && dom_.start_object(size); }
  bool end_object() { return Leave() && dom_.end_object(); }
  bool start_array(std::size_t size) { return Enter() && dom_.start_array(size); }
  bool end_array() { return Leave() && dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  bool Enter() { return ++depth_ <= kMaxDepth; }
  // Returns true so that the && in end_object and end_array goes on to close the container.
  // Siblings therefore don't add up; only containers open at the same time count.
  bool Leave() {
    --depth_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<ordered_json> dom_;
  int depth_ = 0;
};

// Neither mapping is enough alone. The Kelvin sign lower-cases to "k", but the long s is already
// lower case and meets "s" only through the upper-case "S".
bool SameLetter(utf8proc_int32_t a, utf8proc_int32_t b) {
  return a == b || utf8proc_tolower(a) == utf8proc_tolower(b) ||
         utf8proc_toupper(a) == utf8proc_toupper(b);
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  const auto* pa = reinterpret_cast<const utf8proc_uint8_t*>(a.data());
  const auto* pb = reinterpret_cast<const utf8proc_uint8_t*>(b.data());
  utf8proc_ssize_t left_a = static_cast<utf8proc_ssize_t>(a.size());
  utf8proc_ssize_t left_b = static_cast<utf8proc_ssize_t>(b.size());
  while (left_a > 0 && left_b > 0) {
    // Both bytes must be ASCII here. When only one is, as with "k" against the three-byte Kelvin
    // sign, both sides are decoded below and each advances by its own length, 1 and 3.
    if (*pa < 0x80 && *pb < 0x80) {  // field names are ASCII: the usual case
      if (std::tolower(*pa) != std::tolower(*pb)) return false;
      ++pa, ++pb, --left_a, --left_b;
      continue;
    }
    utf8proc_int32_t ca = -1;
    utf8proc_int32_t cb = -1;
    utf8proc_ssize_t na = utf8proc_iterate(pa, left_a, &ca);
    utf8proc_ssize_t nb = utf8proc_iterate(pb, left_b, &cb);
    // utf8proc_iterate gives a negative length for malformed UTF-8, so such text matches nothing,
    // not even an identical copy.
    if (na <= 0 || nb <= 0 || !SameLetter(ca, cb)) return false;
    pa += na;
    pb += nb;
    left_a -= na;
    left_b -= nb;
  }
  // If one text ran out first, the other has letters left and they differ; two empty texts are
  // equal.
  return left_a == 0 && left_b == 0;
}

namespace {

// The getters don't stop at a wrong type: they return an empty value and the failure sticks, so
// one ok() check after the last field covers them all.
std::optional<Candidate> CandidateFromJson(const ordered_json& value) {
  FieldReader reader(value);
  Candidate candidate;
  candidate.ID = reader.Text("id");
  candidate.Name = reader.Text("name");
  candidate.Grade = reader.Text("grade");
  candidate.Course = reader.Text("course");
  candidate.Photo = reader.Text("photo");
  if (!reader.ok()) return std::nullopt;
  return candidate;
}

std::optional<Position> PositionFromJson(const ordered_json& value) {
  FieldReader reader(value);
  Position position;
  position.ID = reader.Text("id");
  position.Name = reader.Text("name");
  position.Scope = reader.Text("scope");
  // A candidate that fails to decode fails the list, which fails this reader, and so in turn the
  // position and the whole election.
  position.Candidates = reader.List<Candidate>("candidates", CandidateFromJson);
  if (!reader.ok()) return std::nullopt;
  return position;
}

std::optional<Course> CourseFromJson(const ordered_json& value) {
  FieldReader reader(value);
  Course course;
  course.Grade = reader.Text("grade");
  course.Name = reader.Text("name");
  if (!reader.ok()) return std::nullopt;
  return course;
}

std::optional<Student> StudentFromJson(const ordered_json& value) {
  FieldReader reader(value);
  Student student;
  student.ID = reader.Text("id");
  student.Grade = reader.Text("grade");
  student.Course = reader.Text("course");
  student.Name = reader.Text("name");
  student.HasVoted = reader.Flag("hasVoted");
  if (!reader.ok()) return std::nullopt;
  return student;
}

}  // namespace

// The text "null" gives an engaged optional holding JSON null, which FieldReader accepts as a
// record of empty fields; an empty body gives no value at all.
std::optional<ordered_json> ParseBody(std::string_view body) {
  try {
    ordered_json value;
    DepthLimitedBuilder builder(value);
    // Not strict: the parse ends with the first complete value, and what
    // follows it is never read.
    const bool parsed = ordered_json::sax_parse(body.begin(), body.end(), &builder,
                                                nlohmann::json::input_format_t::json,
                                                /*strict=*/false);
    // A failed parse may have left a partly built value behind, which is dropped here.
    if (!parsed) return std::nullopt;
    return value;
  } catch (const std::exception&) {  // out of memory, or a size the library refuses
    return std::nullopt;
  }
}

// A null value leaves object_ unset but ok_ true. An array or a number also leaves object_ unset,
// so the getters still return empty values without a crash, but ok_ starts false and nothing sets
// it back.
FieldReader::FieldReader(const ordered_json& value)
    : object_(value.is_object() ? &value : nullptr), ok_(value.is_object() || value.is_null()) {}

const ordered_json* FieldReader::Find(std::string_view key) const {
  if (object_ == nullptr) return nullptr;
  const ordered_json* folded = nullptr;
  // An exact match returns at once, even after a looser one was seen. Otherwise the last loose
  // match stays: for "ip", {"IP":"a","Ip":"b"} gives "b".
  for (const auto& [name, value] : object_->items()) {
    if (name == key) return &value;
    if (EqualIgnoringCase(name, key)) folded = &value;
  }
  return folded;
}

// The null test comes after the choice of key, so an exact key holding null hides a variant in
// other case: {"ip":null,"IP":"x"} reads as missing.
const ordered_json* FieldReader::Present(std::string_view key) const {
  const ordered_json* value = Find(key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

std::string FieldReader::Text(std::string_view key) {
  const ordered_json* value = Present(key);
  if (value == nullptr) return "";
  if (!value->is_string()) return Failed<std::string>();
  return value->get_ref<const std::string&>();
}

int64_t FieldReader::Integer(std::string_view key) {
  const ordered_json* value = Present(key);
  if (value == nullptr) return 0;
  // Tested first because is_number_integer is also true for unsigned values. Without the range
  // check 9223372036854775808, one above the int64_t maximum, would turn negative.
  if (value->is_number_unsigned()) {
    const auto number = value->get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Failed<int64_t>();
    }
    return static_cast<int64_t>(number);
  }
  // Numbers written with a fraction or exponent are parsed as floating point, so 5.0 fails
  // although its value is whole.
  if (!value->is_number_integer()) return Failed<int64_t>();
  return value->get<int64_t>();
}

bool FieldReader::Flag(std::string_view key) {
  const ordered_json* value = Present(key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) return Failed<bool>();
  return value->get<bool>();
}

std::map<std::string, std::string> FieldReader::TextMap(std::string_view key) {
  using Map = std::map<std::string, std::string>;
  const ordered_json* value = Present(key);
  if (value == nullptr) return {};
  if (!value->is_object()) return Failed<Map>();
  Map map;
  // Unlike field names, these keys are data and are kept exactly as sent, with no case folding.
  for (const auto& [name, text] : value->items()) {
    if (text.is_null()) {  // reads as the empty text, like a missing field
      // The lookup alone inserts the key with an empty text, so {"p1":null} keeps an entry for p1,
      // whereas leaving p1 out gives none.
      map[name];
      continue;
    }
    if (!text.is_string()) return Failed<Map>();
    map[name] = text.get_ref<const std::string&>();
  }
  return map;
}

std::vector<Course> FieldReader::Courses(std::string_view key) {
  return List<Course>(key, CourseFromJson);
}

std::vector<Student> FieldReader::Students(std::string_view key) {
  return List<Student>(key, StudentFromJson);
}

// Fields other than these three stay as a default Election has them, so the result is no
// substitute for a complete stored record.
std::optional<Election> ElectionFromJson(const ordered_json& value) {
  FieldReader reader(value);
  Election election;
  election.Title = reader.Text("title");
  election.Positions = reader.List<Position>("positions", PositionFromJson);
  election.CheckIn = reader.Flag("checkIn");
  if (!reader.ok()) return std::nullopt;
  return election;
}

std::optional<std::vector<Course>> CoursesFromJson(const ordered_json& list) {
  return ListFromJson<Course>(list, CourseFromJson);
}

// One bad row rejects the whole list. Rows come back as sent, untrimmed and with any repeats;
// NormalizeRoll deals with those.
std::optional<std::vector<Student>> StudentsFromJson(const ordered_json& list) {
  return ListFromJson<Student>(list, StudentFromJson);
}

}  // namespace pelmora::election
