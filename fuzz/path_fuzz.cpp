// The path cleaner and the routing of front-end paths: any decoded path is
// either clean or redirected to a clean form that stays under the root, and
// no path reaches a file other than by its exact clean name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "http/router.h"
#include "http/web.h"

namespace {

using pelmora::http::CleanPath;

void Require(bool holds) {
  if (!holds) std::abort();
}

bool HasDotSegment(std::string_view path) {
  return path.find("/./") != path.npos || path.find("/../") != path.npos || path.ends_with("/.") ||
         path.ends_with("/..");
}

void CheckClean(std::string_view path) {
  Require(path.starts_with('/'));
  Require(path.find("//") == path.npos);
  Require(!HasDotSegment(path));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

constexpr pelmora::http::WebFile kFiles[] = {
    {"assets/app-1234.js", "js"},
    {"index.html", "<html>"},
    {"lexend.woff2", "font"},
};

void CheckDispatch(const std::string& path) {
  static const pelmora::http::Router router{pelmora::http::WebTree(kFiles)};
  pelmora::http::Request request;
  request.method = "GET";
  request.path = path;
  pelmora::http::Response response;
  router.Dispatch(request, response);
  if (response.status == 301) {
    // The redirect names the clean form, which is not redirected again
    // ("./" only for the index page).
    std::string location;
    for (const auto& [name, value] : response.headers) {
      if (name == "Location") location = value;
    }
    if (location != "./") Require(!CleanPath(PercentDecode(location)).has_value());
    return;
  }
  Require(response.status == 200);
  Require(!CleanPath(path).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> clean = CleanPath(path);
  if (clean) {
    CheckClean(*clean);
    Require(!CleanPath(*clean).has_value());
  } else {
    CheckClean(path);
  }
  CheckDispatch(path);
  return 0;
}
