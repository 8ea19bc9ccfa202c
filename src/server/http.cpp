/*
 * Finds and sets the headers of requests and replies, matching names without regard to case.
 */
#include "server/http.h"

#include <algorithm>

#include "election/json.h"

namespace pelmora::server {

using election::EqualIgnoringCase;

// The first match wins; an absent header and an empty one look alike.
std::string_view Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualIgnoringCase(key, name)) return value;
  }
  return {};
}

void Response::SetHeader(std::string_view name, std::string value) {
  // Removes every earlier spelling, so exactly one remains.
  std::erase_if(headers,
                [name](const auto& header) { return EqualIgnoringCase(header.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

void Response::AddHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace pelmora::server
