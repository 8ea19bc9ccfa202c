// The HTTP/1.1 server on Boost.Beast: the one file that knows the HTTP
// library. Each connection runs on its own detached thread that reads a
// request, hands it to the handler and writes the reply, for as long as the
// client keeps the connection alive. There are no time limits: an idle
// keep-alive connection only blocks its own thread.
#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "server/http.h"
#include "server/json_writer.h"
#include "server/server.h"

namespace pelmora::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Candidate photos travel inside the election's configuration, so the cap
// is generous; it only keeps one request from exhausting memory.
constexpr uint64_t kBodyLimit = uint64_t{64} << 20;
// After refusing an oversized body, this much more is read and dropped so
// that the client, still sending, gets to read the refusal.
constexpr uint64_t kDrainLimit = uint64_t{128} << 20;
constexpr int kBacklog = 511;

// Sockets refer to their io_context for as long as they live, and detached
// connection threads may outlive Serve: the context is never destroyed.
asio::io_context& Io() {
  static auto* io = new asio::io_context();
  return *io;
}

// Beast 1.74 speaks boost::string_view.
std::string_view ToStd(beast::string_view text) { return {text.data(), text.size()}; }

// ---- Listening ----------------------------------------------------------

bool Listen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, error_code& ec) {
  acceptor.open(endpoint.protocol(), ec);
  if (!ec && endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(false), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(kBacklog, ec);
  if (ec) {
    error_code ignored;
    acceptor.close(ignored);
  }
  return !ec;
}

// One dual-stack socket on every address; IPv4 alone where IPv6 is off.
db::Result<std::shared_ptr<tcp::acceptor>> OpenListener(int port) {
  auto acceptor = std::make_shared<tcp::acceptor>(Io());
  const auto any_port = static_cast<unsigned short>(port);
  error_code ec;
  if (Listen(*acceptor, tcp::endpoint(asio::ip::address_v6::any(), any_port), ec)) return acceptor;
  if (Listen(*acceptor, tcp::endpoint(asio::ip::address_v4::any(), any_port), ec)) return acceptor;
  return db::Status::Error(ec.message());
}

// ---- One request --------------------------------------------------------

// "host:port", "[host]:port" for IPv6; an IPv4 client always dotted, also
// when the dual-stack socket reports it IPv4-mapped.
std::string RemoteAddress(const tcp::socket& socket) {
  error_code ec;
  tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return {};
  asio::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  std::string host = address.to_string();
  if (address.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(peer.port());
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexValue(text[i + 1]);
    int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

// The origin form "/p?q" of a request target also sent in the absolute
// form "http://host/p?q"; nothing for any other form.
std::optional<std::string_view> OriginForm(std::string_view target) {
  if (target.starts_with('/')) return target;
  size_t scheme = target.find("://");
  if (scheme == target.npos) return std::nullopt;
  size_t path_start = target.find('/', scheme + 3);
  if (path_start == target.npos || target.find('?', scheme + 3) < path_start) return std::nullopt;
  return target.substr(path_start);
}

// Splits the request target into the decoded path and the raw query.
bool SplitTarget(std::string_view target, Request& request) {
  std::optional<std::string_view> origin = OriginForm(target);
  if (!origin) return false;
  size_t question = origin->find('?');
  std::optional<std::string> path = PercentDecode(origin->substr(0, question));
  if (!path) return false;
  request.path = std::move(*path);
  request.query = question == origin->npos ? "" : std::string(origin->substr(question + 1));
  return true;
}

std::optional<Request> ToRequest(http::request<http::string_body>& message,
                                 const std::string& remote_address) {
  Request request;
  if (!SplitTarget(ToStd(message.target()), request)) return std::nullopt;
  request.method = std::string(ToStd(message.method_string()));
  for (const auto& field : message) {
    request.headers.emplace_back(ToStd(field.name_string()), ToStd(field.value()));
  }
  request.body = std::move(message.body());
  request.remote_addr = remote_address;
  return request;
}

// A handler's unexpected failure answers 500; the connection and the
// process go on.
Response Handle(const Handler& handler, const Request& request) {
  Response response;
  try {
    handler(request, response);
  } catch (...) {
    response = Response();
    writeError(response, 500, "error interno del servidor");
  }
  return response;
}

bool IsSafeHeaderText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos;
}

template <typename Body>
void CopyHeaders(const Response& response, http::response<Body>& message) {
  for (const auto& [name, value] : response.headers) {
    // A line break would split the reply: such a header is dropped.
    if (name.empty() || !IsSafeHeaderText(name) || !IsSafeHeaderText(value)) continue;
    message.insert(name, value);
  }
}

// Writes `response`; a HEAD request gets the headers of the full reply.
bool WriteResponse(tcp::socket& socket, Response response, unsigned version, bool keep_alive,
                   bool head_only) {
  error_code ec;
  const auto status = static_cast<unsigned>(response.status);
  if (head_only) {
    http::response<http::empty_body> message(http::int_to_status(status), version);
    message.result(status);
    CopyHeaders(response, message);
    message.content_length(response.body.size());
    message.keep_alive(keep_alive);
    http::write(socket, message, ec);
  } else {
    http::response<http::string_body> message(http::int_to_status(status), version);
    message.result(status);
    CopyHeaders(response, message);
    message.body() = std::move(response.body);
    message.prepare_payload();
    message.keep_alive(keep_alive);
    http::write(socket, message, ec);
  }
  return !ec;
}

// ---- Refusals that end the connection -----------------------------------

void RefuseMalformed(tcp::socket& socket) {
  Response response;
  response.status = 400;
  response.SetHeader("Content-Type", "text/plain; charset=utf-8");
  response.body = "400 Bad Request";
  WriteResponse(socket, std::move(response), 11, false, false);
}

// Answers 413, then reads and drops what the client is still sending, up to
// a bound, so that it can read the refusal instead of a reset connection.
void RefuseTooLarge(tcp::socket& socket) {
  Response response;
  writeError(response, 413, "la solicitud es demasiado grande");
  if (!WriteResponse(socket, std::move(response), 11, false, false)) return;
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  static thread_local char sink[64 * 1024];
  for (uint64_t dropped = 0; !ec && dropped < kDrainLimit;) {
    dropped += socket.read_some(asio::buffer(sink), ec);
  }
}

bool IsMalformed(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_target).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message &&
         ec != http::error::need_more;
}

// Answers a failed read where there is someone to answer; either way the
// connection ends.
void EndAfterReadError(tcp::socket& socket, const error_code& ec) {
  if (ec == http::error::body_limit) {
    RefuseTooLarge(socket);
  } else if (IsMalformed(ec)) {
    RefuseMalformed(socket);
  }
  // Otherwise the client went away: there is nobody to answer.
}

bool WantsContinue(const http::request<http::string_body>& message) {
  return beast::iequals(message[http::field::expect], "100-continue");
}

// ---- One connection ------------------------------------------------------

// Serves requests on `socket` until the client closes, asks to close, or
// sends something that cannot be answered on the same connection.
void ServeRequests(tcp::socket& socket, const Handler& handler) {
  const std::string remote_address = RemoteAddress(socket);
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    error_code ec;
    http::read_header(socket, buffer, parser, ec);
    if (!ec && !parser.is_done()) {
      if (WantsContinue(parser.get())) {
        asio::write(socket, asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")), ec);
      }
      if (!ec) http::read(socket, buffer, parser, ec);
    }
    if (ec) {
      EndAfterReadError(socket, ec);
      return;
    }

    http::request<http::string_body> message = parser.release();
    const bool keep_alive = message.keep_alive();
    const bool head_only = message.method() == http::verb::head;
    const unsigned version = message.version();
    std::optional<Request> request = ToRequest(message, remote_address);
    if (!request) {
      RefuseMalformed(socket);
      return;
    }
    if (!WriteResponse(socket, Handle(handler, *request), version, keep_alive, head_only)) return;
    if (!keep_alive) return;
  }
}

void ServeConnection(tcp::socket socket, std::shared_ptr<const Handler> handler) {
  try {
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    ServeRequests(socket, *handler);
  } catch (...) {
    // Only the HTTP library itself can get here (e.g. out of memory while
    // parsing); the connection is dropped and the process goes on.
  }
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

void StartConnection(tcp::socket socket, const std::shared_ptr<const Handler>& handler) {
  try {
    std::thread(ServeConnection, std::move(socket), handler).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the socket, moved into the failed thread's
    // arguments, is closed with them; the client may try again.
  }
}

// Whether an accept failure can pass (a client that gave up, a full file
// table) rather than meaning the listener is gone.
bool IsTransient(const error_code& ec) {
  return ec != asio::error::bad_descriptor && ec != asio::error::operation_aborted;
}

}  // namespace

db::Status Serve(int port, Handler handler) {
  db::Result<std::shared_ptr<tcp::acceptor>> listener = OpenListener(port);
  if (!listener.ok()) return listener.status();
  tcp::acceptor& acceptor = *listener.value();
  auto shared_handler = std::make_shared<const Handler>(std::move(handler));
  auto pause = std::chrono::milliseconds(0);
  for (;;) {
    tcp::socket socket(Io());
    error_code ec;
    acceptor.accept(socket, ec);
    if (!ec) {
      pause = std::chrono::milliseconds(0);
      StartConnection(std::move(socket), shared_handler);
      continue;
    }
    if (!IsTransient(ec)) return db::Status::Error(ec.message());
    // Back off while, for example, the process is out of file descriptors.
    pause = std::min(std::max(pause * 2, std::chrono::milliseconds(5)),
                     std::chrono::milliseconds(1000));
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace pelmora::server
