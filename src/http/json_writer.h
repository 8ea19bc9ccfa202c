// Writing API replies: one JSON value, a trailing line feed, and the escapes
// that keep JSON safe inside HTML (<, >, &, U+2028, U+2029).
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "http/http.h"

namespace pelmora::http {

using ordered_json = nlohmann::ordered_json;

// The JSON text of `value` with the safe escapes (invalid UTF-8 replaced).
std::string DumpJSON(const ordered_json& value);

// Sets "Content-Type: application/json; charset=utf-8", the status, and the
// body: the JSON text of `value` and one line feed.
void writeJSON(Response& response, int status, const ordered_json& value);
// writeJSON for a value already written as JSON text by DumpJSON.
void writeJSONText(Response& response, int status, std::string json_text);
// writeJSON with {"error": message}.
void writeError(Response& response, int status, std::string_view message);

// An object assembled key by key, written with its keys in ascending byte
// order whatever the order given here.
ordered_json Assembled(std::initializer_list<std::pair<std::string, ordered_json>> members);

}  // namespace pelmora::http
