// A client that asks as a browser page does: the headers Chromium sends
// with a fetch(), gzip accepted, and If-None-Match for every reply it keeps.
// It counts the bytes that cross the network (request and reply, headers
// included; TCP/IP framing left out), the figure a school's Wi-Fi carries.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "harness/binary_harness.h"
#include "measure.h"

namespace pelmora::bench {

using testing::HttpConnection;
using testing::HttpReply;
using testing::HttpRequest;

class BrowserClient {
 public:
  // `revalidates`: a browser of today's program, without gzip or kept
  // replies, when false.
  BrowserClient(int port, std::string cookie, bool revalidates = true);

  // Sends `request` with the browser's headers, on one kept-alive
  // connection; records the latency under `samples` when given.
  HttpReply Send(HttpRequest request, Samples* samples = nullptr, int expected_status = 200);
  HttpReply Get(const std::string& target, Samples* samples = nullptr);

  size_t bytes() const { return bytes_; }
  // The replies' share of bytes(): what the device receives.
  size_t received() const { return received_; }
  void ClearBytes() { bytes_ = received_ = 0; }

 private:
  int port_;
  std::string cookie_;
  bool revalidates_;
  std::unique_ptr<HttpConnection> connection_;
  std::map<std::string, std::string> tags_;  // target: the ETag of the kept reply
  std::map<std::string, std::string> kept_;  // target: the kept reply's body
  std::set<std::string> immutable_;          // targets kept for good
  size_t bytes_ = 0;
  size_t received_ = 0;
};

// The headers Chromium sends with a same-origin fetch() over HTTP/1.1 to a
// school's address (Host, If-None-Match and the cookie aside).
testing::Headers ChromiumFetchHeaders(int port, bool gzip);

}  // namespace pelmora::bench
