// The multiplexer: clean-path redirects, exact API paths, and the front
// end's files with the single-page fallback for every other path.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/http.h"
#include "server/web.h"

namespace pelmora::server {

// The clean form of `path` (repeated slashes, "." and ".." resolved, always
// starting with "/", a trailing slash kept), or nothing when it is clean.
std::optional<std::string> CleanPath(std::string_view path);

class Router {
 public:
  explicit Router(WebTree web) : web_(web) {}

  // Registers a handler for exactly `path`, whatever the method.
  void Handle(std::string path, Handler handler);

  // A path not in clean form is answered 301 to its clean form; a registered
  // path goes to its handler; every other path to spa.
  void Dispatch(const Request& request, Response& response) const;

  // Serves the file named by the path, or index.html for names that are no
  // file (folders are never listed).
  void spa(const Request& request, Response& response) const;

 private:
  WebTree web_;
  std::map<std::string, Handler, std::less<>> routes_;
};

}  // namespace pelmora::server
