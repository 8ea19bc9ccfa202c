/*
 * Checks how a reply is fitted to the request's headers: whether gzip is accepted, whether a tag
 * the client holds spares the body, and what FinishReply makes of both. The later tests first fill
 * a Response through writeEncoded or writeJSONText, then hand it to FinishReply with a request,
 * which changes it in place, and only then look at status, headers and body.
 */
#include "http/reply.h"

#include <gtest/gtest.h>

#include "http/gzip.h"

namespace pelmora::http {
namespace {

TEST(ReplyTest, AcceptEncodingIsReadWithItsQualities) {
  struct Case {
    std::string_view header;
    bool gzip;
  } cases[] = {
      {"", false},
      {"gzip, deflate, br, zstd", true},
      {"GZip", true},
      {"x-gzip", true},
      {"br;q=1.0, gzip;q=0.5", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000, *", false},
      {"*", true},
      {"*;q=0", false},
      {"identity", false},
      {"deflate, br", false},
  };
  // An entry for gzip itself outranks the wildcard: in "gzip; q=0.000, *" the zero refuses gzip
  // although the star alone would allow it.
  for (const Case& c : cases) EXPECT_EQ(AcceptsGzip(c.header), c.gzip) << c.header;
}

// The W/ prefix is ignored in the comparison, but the quotes belong to the tag, so a bare a does
// not match "a".
TEST(ReplyTest, IfNoneMatchComparesTagsWeakly) {
  struct Case {
    std::string_view header;
    bool holds;
  } cases[] = {
      {R"("a")", true},  {R"(W/"a")", true}, {R"("b", "a")", true}, {R"(*)", true},
      {R"("b")", false}, {R"(a)", false},    {R"("a-gz")", false},  {R"("b","c")", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NoneMatchHolds(c.header, R"("a")"), c.holds) << c.header;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

Request RequestWith(std::string method, Headers headers) {
  Request request;
  request.method = std::move(method);
  request.path = "/api/x";
  request.headers = std::move(headers);
  return request;
}

TEST(ReplyTest, AHeldReplyIsAnswered304WithoutBodyOnlyToReads) {
  std::string body = R"({"open":false})"
                     "\n";
  auto reply = EncodeJSONReply(200, body);
  for (std::string method : {"GET", "HEAD", "POST"}) {
    Response response;
    writeEncoded(response, reply);
    FinishReply(RequestWith(method, {{"If-None-Match", reply->etag}}), response);
    // POST sends the matching tag too, yet keeps its 200 and its body.
    bool read = method != "POST";
    EXPECT_EQ(response.status, read ? 304 : 200) << method;
    EXPECT_EQ(response.Body(), read ? "" : body) << method;
    EXPECT_EQ(response.Header("ETag"), reply->etag);
  }
}

TEST(ReplyTest, LongRepliesGoCompressedToClientsThatAcceptIt) {
  std::string body = "{\"roll\":\"" + std::string(3000, 'x') + "\"}\n";
  for (bool encoded : {true, false}) {
    Response response;
    if (encoded) {
      writeEncoded(response, EncodeJSONReply(200, body));
    } else {
      // writeJSONText adds the closing newline itself, so it gets the body without its last
      // character; both ways must unpack to the same bytes.
      writeJSONText(response, 200, body.substr(0, body.size() - 1));
    }
    FinishReply(RequestWith("GET", {{"Accept-Encoding", "gzip"}}), response);
    EXPECT_EQ(response.Header("Content-Encoding"), "gzip");
    EXPECT_EQ(response.Header("Vary"), "Accept-Encoding");
    EXPECT_EQ(Gunzip(std::string(response.Body())), body) << encoded;
  }
  // At 15 characters and a newline this reply stays plain, even though the client accepts gzip.
  Response small;
  writeJSONText(small, 200, R"({"status":"ok"})");
  FinishReply(RequestWith("GET", {{"Accept-Encoding", "gzip"}}), small);
  EXPECT_EQ(small.Header("Content-Encoding"), "");
  EXPECT_EQ(small.Body(), "{\"status\":\"ok\"}\n");
}

}  // namespace
}  // namespace pelmora::http
