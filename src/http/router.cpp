/*
 * Chooses one source for the reply to each request by its path: a redirect to the clean form, an
 * exact handler, a prefix handler, or the front end's files with the index page as fallback. Files
 * are encoded in the constructor and their replies shared between requests. Dispatch reads the
 * tables without a lock, so handlers must be registered before requests are served on several
 * threads. Whatever route leaves in the response then passes through FinishReply, so the code here
 * need not deal with gzip or 304.
 */
#include "http/router.h"

#include <vector>

#include "base/ascii.h"
#include "http/reply.h"

namespace pelmora::http {
namespace {

constexpr std::string_view kIndex = "index.html";

// The lexical clean form of a path that starts with "/": no empty, "." or
// ".." segments, ".." never climbing above the root.
std::string Resolve(std::string_view path) {
  // A stack of the segments kept so far: "/a/./b/../c" pushes a, skips ".", pushes b, pops it and
  // pushes c, giving "/a/c". With nothing left to pop, ".." is dropped, so "/../x" gives "/x".
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string clean;
  for (std::string_view segment : segments) {
    clean.push_back('/');
    clean.append(segment);
  }
  return clean.empty() ? "/" : clean;
}

// Whether a byte may stand unescaped in the path of a Location header.
bool IsPathSafe(unsigned char byte) {
  return std::isalnum(byte) ||
         std::string_view("-._~$&+,/:;=@").find(byte) != std::string_view::npos;
}

// '%' and '?' are not among the safe bytes, so a literal one becomes "%25" or "%3F" and cannot be
// read as an escape or as the start of the query.
std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char byte : path) {
    if (IsPathSafe(byte)) {
      escaped.push_back(static_cast<char>(byte));
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[byte >> 4]);
      escaped.push_back(kHex[byte & 15]);
    }
  }
  return escaped;
}

void RedirectPermanently(const Request& request, std::string target, Response& response) {
  // The target must be escaped already and hold no query of its own; the request's query is
  // appended as it came.
  if (!request.query.empty()) target += "?" + request.query;
  response.status = 301;
  response.body.clear();
  response.SetHeader("Location", std::move(target));
}

std::string_view ContentTypeOf(std::string_view name) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".txt", "text/plain; charset=utf-8"},
  };
  size_t dot = name.rfind('.');
  // A slash after the last dot means that the dot belongs to a folder: "v1.2/readme" has no
  // extension.
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return "application/octet-stream";
  }
  std::string extension = AsciiLower(name.substr(dot));
  for (const Type& type : kTypes) {
    if (type.extension == extension) return type.content_type;
  }
  return "application/octet-stream";
}

// Content-hashed build output may be kept for good; the index page names
// the current hashes, so it must be fetched afresh every time.
std::string_view CachePolicyOf(std::string_view name) {
  // Names here carry no leading slash. The age is in seconds, 365 days of 86400 each.
  if (name.starts_with("assets/")) return "public, max-age=31536000, immutable";
  if (name == kIndex) return "no-cache";
  return {};
}

// A page may be shown inside no other page, so that none can dress the
// voting booth in a frame of its own.
void ForbidFraming(Response& response) {
  response.SetHeader("Content-Security-Policy", "frame-ancestors 'none'");
  response.SetHeader("X-Frame-Options", "DENY");
}

std::shared_ptr<const EncodedReply> EncodeFile(const WebFile& file) {
  auto reply = std::make_shared<EncodedReply>();
  reply->content_type = ContentTypeOf(file.path);
  reply->cache_control = CachePolicyOf(file.path);
  reply->etag = EntityTag(file.data);
  reply->body = file.data;
  // The compressed form comes with the file and is not made here; when it is empty the file is
  // served plain.
  reply->gzip = file.gzip;
  return reply;
}

}  // namespace

std::optional<std::string> CleanPath(std::string_view path) {
  // "/a//b/" resolves to "/a/b" and gets its slash back, giving "/a/b/". The root is left out
  // because it would turn into "//".
  std::string clean = Resolve(path);
  // A trailing slash names a folder: keep it.
  if (!path.empty() && path.back() == '/' && clean != "/") clean.push_back('/');
  // A path that is already clean gives nothing, which is what ends the redirects: the clean form
  // is not redirected again.
  if (clean == path) return std::nullopt;
  return clean;
}

Router::Router(WebTree web) : web_(web) {
  // Keys are the file paths as the tree gives them, and spa looks them up by the same names.
  for (const WebFile& file : web_.files()) files_.emplace(file.path, EncodeFile(file));
}

void Router::Handle(std::string path, Handler handler) {
  // Registering a path again replaces its earlier handler.
  routes_[std::move(path)] = std::move(handler);
}

void Router::HandlePrefix(std::string prefix, Handler handler) {
  // Prefixes are tried in the order they were added and the first match wins, so a longer prefix
  // must be registered before a shorter one that covers it.
  prefix_routes_.emplace_back(std::move(prefix), std::move(handler));
}

void Router::Dispatch(const Request& request, Response& response) const {
  route(request, response);
  FinishReply(request, response);
}

void Router::route(const Request& request, Response& response) const {
  // This comes before the lookups, so handlers see clean paths alone and "/api/../x" cannot match
  // a prefix "/api/".
  if (std::optional<std::string> clean = CleanPath(request.path)) {
    RedirectPermanently(request, EscapePath(*clean), response);
    return;
  }
  if (auto route = routes_.find(request.path); route != routes_.end()) {
    route->second(request, response);
    return;
  }
  for (const auto& [prefix, handler] : prefix_routes_) {
    // The path must go on past the prefix: with the prefix "/api/", the path "/api/" itself falls
    // through to spa.
    if (request.path.size() > prefix.size() && request.path.starts_with(prefix)) {
      handler(request, response);
      return;
    }
  }
  spa(request, response);
}

void Router::spa(const Request& request, Response& response) const {
  std::string_view name = request.path;
  if (name.starts_with('/')) name.remove_prefix(1);
  if (name.empty()) name = kIndex;

  if (web_.Stat(name) == WebTree::Kind::kFile) {
    // The index page has one address, the folder's own.
    if (request.path.ends_with("/index.html")) {
      RedirectPermanently(request, "./", response);
      return;
    }
    // The lookup is not checked: it relies on files_ having been filled from this same tree, so
    // that a name Stat calls a file has an entry.
    const std::shared_ptr<const EncodedReply>& file = files_.find(name)->second;
    if (file->content_type.starts_with("text/html")) ForbidFraming(response);
    writeEncoded(response, file);
    return;
  }
  // Names that are no file get the index page with its status 200, so that the front end can
  // handle its own paths. The 404 remains for a tree without an index page.
  auto index = files_.find(kIndex);
  if (index == files_.end()) {
    response.status = 404;
    response.SetHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = "404 page not found";
    return;
  }
  ForbidFraming(response);
  writeEncoded(response, index->second);
}

}  // namespace pelmora::http
