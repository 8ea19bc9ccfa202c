#include "browser.h"

#include "http/gzip.h"

namespace pelmora::bench {
namespace {

size_t HeaderBytes(const testing::Headers& headers) {
  size_t size = 2;  // the empty line that ends them
  for (const auto& [name, value] : headers) size += name.size() + 2 + value.size() + 2;
  return size;
}

size_t RequestBytes(const HttpRequest& request, int port) {
  size_t size = request.method.size() + 1 + request.target.size() + 11;  // " HTTP/1.1\r\n"
  size += 6 + std::string("127.0.0.1:").size() + std::to_string(port).size() + 2;  // Host
  // What the transport adds to a request that sends data, as the browser does.
  if (!request.body.empty() || (request.method != "GET" && request.method != "HEAD")) {
    size += std::string("Content-Type: application/json\r\n").size();
    size += 16 + std::to_string(request.body.size()).size() + 2;  // Content-Length
  }
  return size + HeaderBytes(request.headers) + request.body.size();
}

size_t ReplyBytes(const HttpReply& reply) {
  const std::string reason = reply.status == 304 ? "Not Modified" : "OK";
  return 13 + reason.size() + 2 + HeaderBytes(reply.headers) + reply.body.size();
}

}  // namespace

testing::Headers ChromiumFetchHeaders(int port, bool gzip) {
  // Over plain HTTP to a school's address Chromium sends no client hints
  // and no Sec-Fetch headers (it does to localhost): these are the rest.
  testing::Headers headers = {
      {"Connection", "keep-alive"},
      {"User-Agent",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/156.0.0.0 Safari/537.36"},
      {"Accept", "*/*"},
      {"Referer", "http://192.168.1.20:" + std::to_string(port) + "/votar"},
      {"Accept-Language", "es-419,es;q=0.9"},
  };
  if (gzip) headers.emplace_back("Accept-Encoding", "gzip, deflate, br, zstd");
  return headers;
}

BrowserClient::BrowserClient(int port, std::string cookie, bool revalidates)
    : port_(port), cookie_(std::move(cookie)), revalidates_(revalidates) {}

HttpReply BrowserClient::Send(HttpRequest request, Samples* samples, int expected_status) {
  // A reply kept for good is taken from the browser's cache, unasked.
  if (revalidates_ && immutable_.contains(request.target)) {
    HttpReply kept;
    kept.status = 200;
    kept.body = kept_[request.target];
    return kept;
  }
  testing::Headers headers = ChromiumFetchHeaders(port_, revalidates_);
  // A POST names the page's origin, as every browser's does.
  if (request.method != "GET") {
    headers.emplace_back("Origin", "http://127.0.0.1:" + std::to_string(port_));
  }
  if (!cookie_.empty()) headers.emplace_back("Cookie", cookie_);
  auto tag = tags_.find(request.target);
  const bool held = revalidates_ && request.method == "GET" && tag != tags_.end();
  if (held) headers.emplace_back("If-None-Match", tag->second);
  headers.insert(headers.end(), request.headers.begin(), request.headers.end());
  request.headers = std::move(headers);

  if (!connection_ || !connection_->connected()) {
    connection_ = std::make_unique<HttpConnection>(port_);
  }
  const auto start = Clock::now();
  HttpReply reply = connection_->Send(request);
  const bool ok = reply.status == expected_status || (held && reply.status == 304);
  if (samples != nullptr) samples->Add(Clock::now() - start, ok);
  if (reply.status == 0) {
    connection_.reset();
    return reply;
  }
  received_ += ReplyBytes(reply);
  bytes_ += RequestBytes(request, port_) + ReplyBytes(reply);
  // The page sees what the browser makes of the bytes: decompressed, and
  // a 304 as the kept 200.
  if (reply.Header("Content-Encoding") == "gzip") {
    reply.body = http::Gunzip(reply.body).value_or("");
  }
  if (held && reply.status == 304) {
    reply.status = 200;
    reply.body = kept_[request.target];
  } else if (revalidates_ && reply.status == 200 && !reply.Header("ETag").empty()) {
    tags_[request.target] = reply.Header("ETag");
    kept_[request.target] = reply.body;
    if (reply.Header("Cache-Control").find("immutable") != std::string::npos) {
      immutable_.insert(request.target);
    }
  }
  return reply;
}

HttpReply BrowserClient::Get(const std::string& target, Samples* samples) {
  HttpRequest request;
  request.target = target;
  return Send(std::move(request), samples);
}

}  // namespace pelmora::bench
