#include "http/json_writer.h"

#include <algorithm>
#include <vector>

namespace pelmora::http {
namespace {

// The line and paragraph separators U+2028 and U+2029 in UTF-8: E2 80 A8/A9.
bool IsLineOrParagraphSeparator(const std::string& text, size_t at) {
  return at + 2 < text.size() && text[at] == '\xE2' && text[at + 1] == '\x80' &&
         (text[at + 2] == '\xA8' || text[at + 2] == '\xA9');
}

// These bytes can only stand inside a JSON string of the dumped text, so
// replacing them there is exact. Runs without them are copied whole: photos
// make replies of megabytes.
std::string EscapeForHtml(const std::string& dumped) {
  constexpr std::string_view kSpecial = "<>&\xE2";
  std::string out;
  out.reserve(dumped.size() + 16);
  size_t done = 0;
  for (size_t at = dumped.find_first_of(kSpecial); at != std::string::npos;
       at = dumped.find_first_of(kSpecial, done)) {
    out.append(dumped, done, at - done);
    done = at + 1;
    switch (dumped[at]) {
      case '<':
        out.append("\\u003c");
        break;
      case '>':
        out.append("\\u003e");
        break;
      case '&':
        out.append("\\u0026");
        break;
      default:  // the first byte of a multi-byte UTF-8 sequence
        if (IsLineOrParagraphSeparator(dumped, at)) {
          out.append(dumped[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
          done = at + 3;
        } else {
          out.push_back(dumped[at]);
        }
    }
  }
  out.append(dumped, done, std::string::npos);
  return out;
}

}  // namespace

std::string DumpJSON(const ordered_json& value) {
  std::string dumped = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return EscapeForHtml(dumped);
}

void writeJSON(Response& response, int status, const ordered_json& value) {
  writeJSONText(response, status, DumpJSON(value));
}

void writeJSONText(Response& response, int status, std::string json_text) {
  response.status = status;
  response.SetHeader("Content-Type", "application/json; charset=utf-8");
  response.body = std::move(json_text);
  response.body.push_back('\n');
}

void writeError(Response& response, int status, std::string_view message) {
  ordered_json error = ordered_json::object();
  error["error"] = std::string(message);
  writeJSON(response, status, error);
}

ordered_json Assembled(std::initializer_list<std::pair<std::string, ordered_json>> members) {
  std::vector<const std::pair<std::string, ordered_json>*> sorted;
  sorted.reserve(members.size());
  for (const auto& member : members) sorted.push_back(&member);
  // Stable, so that a key given twice keeps its last value like an assignment.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->first < b->first; });
  ordered_json object = ordered_json::object();
  for (const auto* member : sorted) object[member->first] = member->second;
  return object;
}

}  // namespace pelmora::http
