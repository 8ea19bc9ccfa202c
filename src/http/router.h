// The multiplexer: clean-path redirects, exact API paths, and the front
// end's files with the single-page fallback for every other path.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http.h"
#include "http/web.h"

namespace pelmora::http {

// The clean form of `path` (repeated slashes, "." and ".." resolved, always
// starting with "/", a trailing slash kept), or nothing when it is clean.
std::optional<std::string> CleanPath(std::string_view path);

class Router {
 public:
  explicit Router(WebTree web);

  // Registers a handler for exactly `path`, whatever the method.
  void Handle(std::string path, Handler handler);
  // Registers a handler for every path that starts with `prefix` and goes
  // on past it (an exact path of its own wins).
  void HandlePrefix(std::string prefix, Handler handler);

  // A path not in clean form is answered 301 to its clean form; a registered
  // path goes to its handler; every other path to spa. Then FinishReply.
  void Dispatch(const Request& request, Response& response) const;

  // Serves the file named by the path, or index.html for names that are no
  // file (folders are never listed).
  void spa(const Request& request, Response& response) const;

 private:
  void route(const Request& request, Response& response) const;

  WebTree web_;
  // Each file of the tree as it is served, encoded once.
  std::map<std::string, std::shared_ptr<const EncodedReply>, std::less<>> files_;
  std::map<std::string, Handler, std::less<>> routes_;
  std::vector<std::pair<std::string, Handler>> prefix_routes_;
};

}  // namespace pelmora::http
