#include "http/http.h"

#include <algorithm>

#include "base/ascii.h"

namespace pelmora::http {

namespace {

std::string_view FindHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                            std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (EqualIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

}  // namespace

std::string_view Request::Header(std::string_view name) const { return FindHeader(headers, name); }

std::string_view Response::Header(std::string_view name) const { return FindHeader(headers, name); }

void Response::SetHeader(std::string_view name, std::string value) {
  std::erase_if(headers,
                [name](const auto& header) { return EqualIgnoringAsciiCase(header.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

void Response::AddHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace pelmora::http
