/*
 * Checks how a request path becomes a reply. An unclean path is redirected first; then a handler
 * with exactly that path is called, then a file of the tree is served, and what is left gets the
 * index page with status 200, or a 404 when the tree has none. The fixture's router holds one
 * handler that logs its calls in calls_, so the tests can also show that a request did not reach
 * it.
 */
#include "http/router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmora::http {
namespace {

// A small built front end, sorted by path like the generated table.
constexpr WebFile kSite[] = {
    {"assets/index-3f2a.css", "body{}"},
    {"assets/index-3f2a.js", "console.log(1)"},
    {"assets/logo.svg", "<svg/>"},
    {"data.bin", "\x01\x02"},
    {"index.html", "<!doctype html><div id=\"root\"></div>"},
    {"lexend.woff2", "wOF2"},
    {"login-bg.jpg", "\xFF\xD8\xFF"},
};
// Has a file but no index page, so the fallback has nothing to serve.
constexpr WebFile kSiteWithoutIndex[] = {
    {"assets/index-3f2a.js", "console.log(1)"},
};

// Takes other methods than GET too. The path goes in as given, neither cleaned nor decoded, and
// the query without its question mark.
Request Get(std::string path, std::string method = "GET", std::string query = "") {
  Request request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.query = std::move(query);
  request.remote_addr = "127.0.0.1:5000";
  return request;
}

// Compares the name in its exact case and gives the first match. A missing header and an empty
// value both read as "", which the tests below use for "not sent".
std::string HeaderOf(const Response& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "";
}

// nullopt means that the path is clean already and needs no redirect. A closing slash survives, so
// /a/b/../ gives /a/ where /a/b/.. gives /a. A .. at the root stays at the root, and names that
// merely begin with dots, such as /... and /.hidden, are ordinary names.
TEST(CleanPathTest, ResolvesRepeatedSlashesAndDotSegments) {
  struct Case {
    std::string path;
    std::optional<std::string> clean;
  };
  const Case cases[] = {
      {"/", std::nullopt},
      {"/votar", std::nullopt},
      {"/assets/", std::nullopt},
      {"/api/users/", std::nullopt},
      {"/...", std::nullopt},
      {"/.hidden", std::nullopt},
      {"//", "/"},
      {"//votar", "/votar"},
      {"/api//users", "/api/users"},
      {"/assets//", "/assets/"},
      {"/./votar", "/votar"},
      {"/votar/.", "/votar"},
      {"/votar/./", "/votar/"},
      {"/a/../votar", "/votar"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/..", "/"},
      {"/../../etc/passwd", "/etc/passwd"},
      {"", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.path), c.clean) << "path: " << c.path;
}

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() : router_(WebTree(kSite)) {
    // The handler uses calls_, which is declared after router_ and so is built later; this holds
    // because the handler runs only during Dispatch, not while it is registered.
    router_.Handle("/api/users", [this](const Request& request, Response& response) {
      calls_.push_back(request.method + " " + request.path);
      response.body = "users";
    });
  }

  // Each request starts from a fresh Response, while calls_ adds up over the whole test.
  Response Dispatch(const Request& request) {
    Response response;
    router_.Dispatch(request, response);
    return response;
  }

  Router router_;
  std::vector<std::string> calls_;
};

// The router does not tell methods apart, so a handler that accepts only some of them has to check
// request.method itself.
TEST_F(RouterTest, ApiPathsMatchExactlyWhateverTheMethod) {
  EXPECT_EQ(Dispatch(Get("/api/users")).Body(), "users");
  EXPECT_EQ(Dispatch(Get("/api/users", "POST")).Body(), "users");
  EXPECT_EQ(Dispatch(Get("/api/users", "DELETE")).Body(), "users");
  EXPECT_EQ(calls_,
            (std::vector<std::string>{"GET /api/users", "POST /api/users", "DELETE /api/users"}));
}

TEST_F(RouterTest, UncleanPathsAreRedirectedBeforeAnyHandler) {
  // The path cleans to /api/users, which has a handler, yet the redirect comes first. It applies
  // to POST as well and keeps the query.
  Response response = Dispatch(Get("//api/./users", "POST", "x=1&y=2"));
  EXPECT_EQ(response.status, 301);
  EXPECT_EQ(HeaderOf(response, "Location"), "/api/users?x=1&y=2");
  EXPECT_TRUE(calls_.empty());

  EXPECT_EQ(HeaderOf(Dispatch(Get("/a/../votar")), "Location"), "/votar");
}

TEST_F(RouterTest, RedirectTargetsAreEscapedSoThatNoHeaderCanBeInjected) {
  Response response = Dispatch(Get("//x\r\nSet-Cookie: sesion=1 ñ"));
  EXPECT_EQ(response.status, 301);
  // CR, LF and space become %0D, %0A and %20, and ñ becomes its two UTF-8 bytes. A raw line break
  // would end the Location header and let the rest of the path pass as a Set-Cookie header.
  EXPECT_EQ(HeaderOf(response, "Location"), "/x%0D%0ASet-Cookie:%20sesion=1%20%C3%B1");
}

TEST_F(RouterTest, ServesFilesAndFallsBackToTheIndexPage) {
  // Entry 4 is index.html, so a file added before it in kSite moves this index.
  const std::string index(kSite[4].data);
  struct Case {
    std::string path;
    std::string content_type;
    std::string body;
    std::string cache_control;
  };
  // A folder, a missing asset, a file name with a closing slash and an unknown API path get the
  // index page with 200, not a 404. Files under assets/ may be cached for a year (31536000
  // seconds), the index page must be revalidated before reuse, and files elsewhere carry no
  // Cache-Control.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", index, "no-cache"},
      {"/votar", "text/html; charset=utf-8", index, "no-cache"},
      {"/acta", "text/html; charset=utf-8", index, "no-cache"},
      {"/assets", "text/html; charset=utf-8", index, "no-cache"},
      {"/assets/", "text/html; charset=utf-8", index, "no-cache"},
      {"/assets/missing.js", "text/html; charset=utf-8", index, "no-cache"},
      {"/lexend.woff2/", "text/html; charset=utf-8", index, "no-cache"},
      {"/api/users/", "text/html; charset=utf-8", index, "no-cache"},
      {"/api/unknown", "text/html; charset=utf-8", index, "no-cache"},
      {"/assets/index-3f2a.js", "text/javascript; charset=utf-8", "console.log(1)",
       "public, max-age=31536000, immutable"},
      {"/assets/index-3f2a.css", "text/css; charset=utf-8", "body{}",
       "public, max-age=31536000, immutable"},
      {"/assets/logo.svg", "image/svg+xml", "<svg/>", "public, max-age=31536000, immutable"},
      {"/lexend.woff2", "font/woff2", "wOF2", ""},
      {"/login-bg.jpg", "image/jpeg", "\xFF\xD8\xFF", ""},
      {"/data.bin", "application/octet-stream", "\x01\x02", ""},
  };
  for (const Case& c : cases) {
    Response response = Dispatch(Get(c.path));
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(HeaderOf(response, "Content-Type"), c.content_type) << c.path;
    EXPECT_EQ(HeaderOf(response, "Cache-Control"), c.cache_control) << c.path;
    EXPECT_EQ(response.Body(), c.body) << c.path;
    // Pages may not be framed; other files carry no page policy.
    const bool page = c.content_type.starts_with("text/html");
    EXPECT_EQ(HeaderOf(response, "Content-Security-Policy"), page ? "frame-ancestors 'none'" : "")
        << c.path;
    EXPECT_EQ(HeaderOf(response, "X-Frame-Options"), page ? "DENY" : "") << c.path;
  }
  // The table asks for /api/users/, whose closing slash makes it another path than the handler's.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(RouterTest, TheIndexPageHasOneAddressOnly) {
  Response response = Dispatch(Get("/index.html"));
  EXPECT_EQ(response.status, 301);
  // The target is relative: seen from /index.html, ./ resolves to /, where the same page is served
  // with 200.
  EXPECT_EQ(HeaderOf(response, "Location"), "./");
  EXPECT_TRUE(response.Body().empty());

  EXPECT_EQ(HeaderOf(Dispatch(Get("/index.html", "GET", "a=1")), "Location"), "./?a=1");
}

TEST(SpaTest, WithoutAnIndexPageEveryOtherPathIsNotFound) {
  Router router{WebTree(kSiteWithoutIndex)};
  for (const char* path : {"/", "/votar", "/assets/", "/api/users/"}) {
    Response response;
    router.Dispatch(Get(path), response);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(HeaderOf(response, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(response.Body(), "404 page not found");
  }
  // Files that do exist are served even when there is no index page.
  Response asset;
  router.Dispatch(Get("/assets/index-3f2a.js"), asset);
  EXPECT_EQ(asset.status, 200);
}

// Paths have no leading slash here. The table lists no folders: assets is one because files lie
// beneath it, whereas asset and index are only the beginnings of longer names and count as
// missing. Read gives nothing for a folder.
TEST(WebTreeTest, KnowsFilesFoldersAndNothingElse) {
  WebTree tree(kSite);
  EXPECT_EQ(tree.Stat("index.html"), WebTree::Kind::kFile);
  EXPECT_EQ(tree.Stat("assets"), WebTree::Kind::kFolder);
  EXPECT_EQ(tree.Stat("asset"), WebTree::Kind::kMissing);
  EXPECT_EQ(tree.Stat("assets/"), WebTree::Kind::kMissing);
  EXPECT_EQ(tree.Stat("index"), WebTree::Kind::kMissing);
  EXPECT_EQ(tree.Stat("zzz"), WebTree::Kind::kMissing);
  EXPECT_EQ(tree.Read("lexend.woff2"), std::optional<std::string_view>("wOF2"));
  EXPECT_EQ(tree.Read("assets"), std::nullopt);
}

}  // namespace
}  // namespace pelmora::http
