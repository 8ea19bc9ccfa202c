// The HTTP/1.1 server on Boost.Beast: the one file that knows the HTTP
// library. One io_context, run by a few threads, carries every connection
// asynchronously: a connection that waits costs a small object and a
// socket, never a thread, so idle, slow or half-sent requests from one
// client cannot starve the others. Each connection's steps run in order on
// its own strand; handlers run on the pool's threads.
//
// Every wait has a deadline (Beast's tcp_stream timers), open connections
// are capped in all and per client address, and a request's body is read
// only after its head has passed the HeadCheck, within the limit it chose.
#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/http.h"
#include "http/json_writer.h"
#include "http/peer.h"
#include "http/server.h"

namespace pelmora::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using std::chrono::milliseconds;

constexpr int kBacklog = 511;
// Descriptors kept free of connections: the database file and its logs, the
// listener, the backup's temp file, the browser launch.
constexpr uint64_t kReservedFiles = 64;
// After a refusal while the body is still coming, this much more is read and
// dropped, for this long at most, so that the client gets to read the
// refusal instead of a reset connection. Nothing of it is kept.
constexpr size_t kDrainBytes = size_t{1} << 20;
constexpr milliseconds kDrainTime{2000};
// A failed accept (the process out of descriptors for a moment) is tried again after this pause.
constexpr milliseconds kAcceptRetry{10};

// Beast 1.74 speaks boost::string_view.
std::string_view ToStd(beast::string_view text) { return {text.data(), text.size()}; }

// The time allowed to move `bytes`: a head's allowance, then the minimum pace.
milliseconds TransferDeadline(const TransportLimits& limits, uint64_t bytes) {
  const uint64_t pace = std::max<uint64_t>(1, limits.min_bytes_per_second);
  return limits.head_deadline + milliseconds(bytes * 1000 / pace);
}

// ---- Listening ----------------------------------------------------------

bool Listen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, error_code& ec) {
  acceptor.open(endpoint.protocol(), ec);
  if (!ec && endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(false), ec);
#if !defined(_WIN32)
  // On Windows SO_REUSEADDR would let a second program listen on our port;
  // its listeners never wait out TIME_WAIT anyway.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(kBacklog, ec);
  if (ec) {
    error_code ignored;
    acceptor.close(ignored);
  }
  return !ec;
}

// One dual-stack socket on every address; IPv4 alone where IPv6 is off.
Status OpenListener(tcp::acceptor& acceptor, int port) {
  const auto any_port = static_cast<unsigned short>(port);
  error_code ec;
  if (Listen(acceptor, tcp::endpoint(asio::ip::address_v6::any(), any_port), ec)) return {};
  // A port taken on IPv6 is taken: listening on IPv4 alone beside another
  // program would split the machine's clients between the two.
  if (ec == asio::error::address_in_use) return Status::Error(ec.message());
  if (Listen(acceptor, tcp::endpoint(asio::ip::address_v4::any(), any_port), ec)) return {};
  return Status::Error(ec.message());
}

// ---- One request --------------------------------------------------------

// Who is on the other end of a connection.
struct Peer {
  std::string remote_address;  // "host:port", "[host]:port" for IPv6
  std::string host;            // the address alone
  std::string network;         // http::NetworkKey(host): connections are counted by it too
  bool loopback = false;
};

// An IPv4 client is always written dotted, also when the dual-stack socket
// reports it IPv4-mapped. Nothing when the client is already gone.
std::optional<Peer> DescribePeer(const tcp::socket& socket) {
  error_code ec;
  tcp::endpoint endpoint = socket.remote_endpoint(ec);
  if (ec) return std::nullopt;
  asio::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  Peer peer;
  peer.host = address.to_string();
  peer.network = NetworkKey(peer.host);
  peer.loopback = address.is_loopback();
  const std::string bracketed = address.is_v6() ? "[" + peer.host + "]" : peer.host;
  peer.remote_address = bracketed + ":" + std::to_string(endpoint.port());
  return peer;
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

// The request as the handlers see it, still without its body.
std::optional<Request> ToRequestHead(const beast::http::request<beast::http::string_body>& message,
                                     const std::string& remote_address) {
  Request request;
  if (!SplitTarget(ToStd(message.target()), request)) return std::nullopt;
  request.method = std::string(ToStd(message.method_string()));
  for (const auto& field : message) {
    request.headers.emplace_back(ToStd(field.name_string()), ToStd(field.value()));
  }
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
void CopyHeaders(const Response& response, beast::http::response<Body>& message) {
  for (const auto& [name, value] : response.headers) {
    // A line break would split the reply: such a header is dropped.
    if (name.empty() || !IsSafeHeaderText(name) || !IsSafeHeaderText(value)) continue;
    message.insert(name, value);
  }
}

// ---- Replies --------------------------------------------------------------

// A reply's bytes as Beast writes them: the reply's own, or a kept reply's
// shared without a copy.
struct ReplyBody {
  struct value_type {
    std::string own;
    std::shared_ptr<const std::string> shared;
    std::string_view bytes() const { return shared ? *shared : std::string_view(own); }
  };

  static uint64_t size(const value_type& body) { return body.bytes().size(); }

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(const beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(error_code& ec) {
      ec = {};
      if (sent_) return boost::none;
      sent_ = true;
      const std::string_view bytes = body_.bytes();
      return std::make_pair(const_buffers_type(bytes.data(), bytes.size()), false);
    }

   private:
    const value_type& body_;
    bool sent_ = false;
  };
};
using ReplyMessage = beast::http::response<ReplyBody>;

// The reply as Beast writes it; a HEAD request gets the headers of the full
// reply and no body.
std::shared_ptr<ReplyMessage> ToMessage(Response response, unsigned version, bool keep_alive,
                                        bool head_only) {
  const auto status = static_cast<unsigned>(response.status);
  auto message = std::make_shared<ReplyMessage>(beast::http::int_to_status(status), version);
  message->result(status);
  CopyHeaders(response, *message);
  // A photo's type is what its upload declared; no reply's bytes may be read
  // as another type than the one it names.
  message->set("X-Content-Type-Options", "nosniff");
  if (head_only) {
    message->content_length(response.Body().size());
  } else {
    message->body().own = std::move(response.body);
    message->body().shared = std::move(response.shared_body);
    message->prepare_payload();
  }
  message->keep_alive(keep_alive);
  return message;
}

Response Malformed() {
  Response response;
  response.status = 400;
  response.SetHeader("Content-Type", "text/plain; charset=utf-8");
  response.body = "400 Bad Request";
  return response;
}

Response TooLarge() {
  Response response;
  writeError(response, 413, "la solicitud es demasiado grande");
  return response;
}

bool IsMalformed(const error_code& ec) {
  return ec.category() == beast::http::make_error_code(beast::http::error::bad_target).category() &&
         ec != beast::http::error::end_of_stream && ec != beast::http::error::partial_message &&
         ec != beast::http::error::need_more;
}

class Connection;

// The server proper, behind HttpServer. Connections reach it through a
// plain reference: it outlives them, because the io_context that holds
// them is destroyed before anything else of it.
class Core {
 public:
  explicit Core(TransportLimits limits)
      : limits_(std::move(limits)),
        accept_strand_(asio::make_strand(io_)),
        retry_(accept_strand_) {}

  Status Listen(int port);
  Status Serve(Handler handler, HeadCheck check);
  Status Serve(int port, Handler handler, HeadCheck check);
  void Stop();

  const TransportLimits& limits() const { return limits_; }
  const Handler& handler() const { return handler_; }
  const HeadCheck& check() const { return check_; }
  bool stopping() const { return stopping_; }
  // A connection ends: it no longer counts against the caps.
  void Forget(Connection* connection, const Peer& peer);

 private:
  void Accept();
  void OnAccept(const error_code& ec, tcp::socket socket);
  void StartConnection(tcp::socket socket);
  // Counts the connection in; false when a cap is reached. REQUIRES: mu_ held.
  bool AdmitLocked(const std::shared_ptr<Connection>& connection, const Peer& peer);
  size_t ConnectionCap() const;
  void RunThreads();
  void CloseWaitingConnections();

  const TransportLimits limits_;
  Handler handler_;
  HeadCheck check_;
  std::atomic<bool> stopping_ = false;

  std::mutex mu_;
  std::condition_variable changed_;
  bool serving_ = false;                                             // GUARDED_BY(mu_)
  std::unordered_map<Connection*, std::weak_ptr<Connection>> live_;  // GUARDED_BY(mu_)
  std::unordered_map<std::string, size_t> per_address_;              // GUARDED_BY(mu_)
  std::unordered_map<std::string, size_t> per_network_;              // GUARDED_BY(mu_)

  // Destroyed in reverse order: the timer and the listener, then the
  // io_context with every connection still in its queues.
  asio::io_context io_;
  asio::strand<asio::io_context::executor_type> accept_strand_;
  asio::steady_timer retry_;
  std::optional<tcp::acceptor> acceptor_;
};

// One client connection: its requests one after another, each step with a
// deadline, every step on the connection's strand.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Core& core, tcp::socket socket, Peer peer)
      : core_(core), stream_(std::move(socket)), peer_(std::move(peer)) {}
  ~Connection() {
    if (counted_) core_.Forget(this, peer_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void MarkCounted() { counted_ = true; }
  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->ReadHead(self->core_.limits().head_deadline);
    });
  }
  // On stop: a connection that waits for a request ends now; one busy with
  // a request ends after its reply.
  void CloseIfWaiting() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->waiting_) self->Close();
    });
  }

 private:
  // After a reply: up to idle_deadline for the next request's first byte
  // (at once when it is already buffered), then head_deadline for its head.
  void AwaitNextRequest() {
    if (core_.stopping()) return Close();
    if (buffer_.size() > 0) return ReadHead(core_.limits().head_deadline);
    waiting_ = true;
    buffer_.shrink_to_fit();
    stream_.expires_after(core_.limits().idle_deadline);
    stream_.async_read_some(buffer_.prepare(1024),
                            [self = shared_from_this()](const error_code& ec, size_t got) {
                              if (ec) return self->Close();
                              self->buffer_.commit(got);
                              self->ReadHead(self->core_.limits().head_deadline);
                            });
  }

  void ReadHead(milliseconds deadline) {
    if (core_.stopping()) return Close();
    waiting_ = true;
    parser_.emplace();
    // The body's limit is chosen from the head, once it is here. (No limit
    // at all, boost::none, would compare below any declared length.)
    parser_->body_limit(std::numeric_limits<uint64_t>::max());
    stream_.expires_after(deadline);
    beast::http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](const error_code& ec, size_t) { self->OnHead(ec); });
  }

  void OnHead(const error_code& ec) {
    waiting_ = false;
    if (ec) return IsMalformed(ec) ? Refuse(Malformed()) : Close();
    std::optional<Request> head = ToRequestHead(parser_->get(), peer_.remote_address);
    if (!head) return Refuse(Malformed());
    request_ = std::move(*head);
    HeadVerdict verdict = Check();
    if (verdict.refusal) return Refuse(std::move(*verdict.refusal));
    if (parser_->is_done()) return Answer();
    const boost::optional<uint64_t> declared = parser_->content_length();
    if (declared && *declared > verdict.body_limit) return Refuse(TooLarge());
    parser_->body_limit(verdict.body_limit);
    stream_.expires_after(TransferDeadline(core_.limits(), declared.value_or(verdict.body_limit)));
    if (beast::iequals(parser_->get()[beast::http::field::expect], "100-continue")) {
      auto interim = std::make_shared<beast::http::response<beast::http::empty_body>>(
          beast::http::status::continue_, parser_->get().version());
      return beast::http::async_write(
          stream_, *interim, [self = shared_from_this(), interim](const error_code& ec, size_t) {
            if (ec) return self->Close();
            self->ReadBody();
          });
    }
    ReadBody();
  }

  HeadVerdict Check() {
    if (!core_.check()) return HeadVerdict();  // no check: no body
    try {
      return core_.check()(request_);
    } catch (...) {
      HeadVerdict failed;
      failed.refusal.emplace();
      writeError(*failed.refusal, 500, "error interno del servidor");
      return failed;
    }
  }

  void ReadBody() {
    beast::http::async_read(stream_, buffer_, *parser_,
                            [self = shared_from_this()](const error_code& ec, size_t) {
                              if (ec == beast::http::error::body_limit)
                                return self->Refuse(TooLarge());
                              if (ec)
                                return IsMalformed(ec) ? self->Refuse(Malformed()) : self->Close();
                              self->request_.body = std::move(self->parser_->get().body());
                              self->Answer();
                            });
  }

  // Runs the handler here, on the pool's thread, then writes its reply.
  void Answer() {
    const auto& message = parser_->get();
    const bool head_only = message.method() == beast::http::verb::head;
    const unsigned version = message.version();
    Response response = Handle(core_.handler(), request_);
    // A stop that began meanwhile ends the connection after this reply.
    const bool keep_alive = message.keep_alive() && !core_.stopping();
    request_ = Request();
    parser_.reset();
    Write(ToMessage(std::move(response), version, keep_alive, head_only), false);
  }

  // Answers and ends the connection. A body still on its way is drained,
  // never kept.
  void Refuse(Response response) {
    const bool body_pending = parser_ && parser_->is_header_done() && !parser_->is_done();
    const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
    parser_.reset();
    Write(ToMessage(std::move(response), version, false, false), body_pending);
  }

  void Write(std::shared_ptr<ReplyMessage> message, bool drain_after) {
    stream_.expires_after(TransferDeadline(core_.limits(), message->body().bytes().size()));
    beast::http::async_write(
        stream_, *message,
        [self = shared_from_this(), message, drain_after](const error_code& ec, size_t) {
          if (ec) return self->Close();
          if (drain_after) return self->Drain();
          if (!message->keep_alive()) return self->Close();
          self->AwaitNextRequest();
        });
  }

  void Drain() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    buffer_.shrink_to_fit();
    sink_ = std::make_unique<std::array<char, 4096>>();
    stream_.expires_after(kDrainTime);
    DrainMore();
  }

  void DrainMore() {
    stream_.async_read_some(asio::buffer(*sink_),
                            [self = shared_from_this()](const error_code& ec, size_t got) {
                              self->drained_ += got;
                              if (ec || self->drained_ >= kDrainBytes) return self->Close();
                              self->DrainMore();
                            });
  }

  void Close() {
    waiting_ = false;
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  Core& core_;
  beast::tcp_stream stream_;
  const Peer peer_;
  bool counted_ = false;
  // The fields below are touched only on the connection's strand.
  beast::flat_buffer buffer_;
  std::optional<beast::http::request_parser<beast::http::string_body>> parser_;
  Request request_;
  bool waiting_ = false;  // for a request's first byte or its head
  std::unique_ptr<std::array<char, 4096>> sink_;
  size_t drained_ = 0;
};

// ---- Core -------------------------------------------------------------------

Status Core::Listen(int port) {
  if (acceptor_ && acceptor_->is_open()) return Status::Error("ya escucha en un puerto");
  acceptor_.emplace(accept_strand_);
  return OpenListener(*acceptor_, port);
}

Status Core::Serve(int port, Handler handler, HeadCheck check) {
  if (stopping_) return {};
  if (Status listening = Listen(port); !listening.ok()) return listening;
  return Serve(std::move(handler), std::move(check));
}

Status Core::Serve(Handler handler, HeadCheck check) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return {};
    serving_ = true;
  }
  handler_ = std::move(handler);
  check_ = std::move(check);
  Status status;
  if (acceptor_ && acceptor_->is_open()) {
    Accept();
    RunThreads();
  } else {
    status = Status::Error("no escucha en ningún puerto");
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    serving_ = false;
  }
  changed_.notify_all();
  return status;
}

void Core::RunThreads() {
  auto run = [this] {
    for (;;) {
      try {
        io_.run();
        return;
      } catch (...) {
        // Only the HTTP library itself can get here (e.g. out of memory
        // while parsing): that connection is dropped and serving goes on.
      }
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < limits_.threads; ++i) {
    try {
      pool.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // fewer threads serve as well, only less at once
    }
  }
  run();
  for (std::thread& thread : pool) thread.join();
}

void Core::Accept() {
  acceptor_->async_accept(asio::make_strand(io_), [this](const error_code& ec, tcp::socket socket) {
    OnAccept(ec, std::move(socket));
  });
}

void Core::OnAccept(const error_code& ec, tcp::socket socket) {
  if (stopping_ || !acceptor_->is_open()) return;
  if (ec) {
    // Not a client's doing: the caps keep connections under the open-file
    // limit. The client left waiting in the queue is taken at the next try.
    retry_.expires_after(kAcceptRetry);
    retry_.async_wait([this](const error_code& waited) {
      if (!waited && !stopping_) Accept();
    });
    return;
  }
  StartConnection(std::move(socket));
  Accept();
}

void Core::StartConnection(tcp::socket socket) {
  std::optional<Peer> peer = DescribePeer(socket);
  if (!peer) return;  // gone already; the socket closes with it
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  auto connection = std::make_shared<Connection>(*this, std::move(socket), *peer);
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!AdmitLocked(connection, *peer)) return;  // over a cap: closed at once
  }
  connection->Start();
}

bool Core::AdmitLocked(const std::shared_ptr<Connection>& connection, const Peer& peer) {
  if (live_.size() >= ConnectionCap()) return false;
  if (!peer.loopback) {
    // One address's connections never shut out another address of its
    // network; the network's wider cap bounds a laptop rotating addresses.
    auto count = [](auto& counts, const std::string& key) {
      auto found = counts.find(key);
      return found == counts.end() ? size_t{0} : found->second;
    };
    if (count(per_address_, peer.host) >= limits_.max_per_address ||
        count(per_network_, peer.network) >= limits_.max_per_network) {
      return false;
    }
    ++per_address_[peer.host];
    ++per_network_[peer.network];
  }
  live_.emplace(connection.get(), connection);
  connection->MarkCounted();
  return true;
}

size_t Core::ConnectionCap() const {
  if (!limits_.open_file_limit) return limits_.max_connections;
  const uint64_t files = *limits_.open_file_limit;
  const uint64_t room = files > 2 * kReservedFiles ? files - kReservedFiles : files / 2;
  return static_cast<size_t>(std::min<uint64_t>(limits_.max_connections, room));
}

void Core::Forget(Connection* connection, const Peer& peer) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    live_.erase(connection);
    if (!peer.loopback) {
      for (auto [counts, key] :
           {std::pair{&per_address_, &peer.host}, std::pair{&per_network_, &peer.network}}) {
        auto found = counts->find(*key);
        if (found != counts->end() && --found->second == 0) counts->erase(found);
      }
    }
  }
  changed_.notify_all();
}

void Core::CloseWaitingConnections() {
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [raw, weak] : live_) {
      if (auto connection = weak.lock()) open.push_back(std::move(connection));
    }
  }
  for (const auto& connection : open) connection->CloseIfWaiting();
}

void Core::Stop() {
  stopping_ = true;
  asio::post(accept_strand_, [this] {
    error_code ignored;
    retry_.cancel();
    if (acceptor_) acceptor_->close(ignored);
    CloseWaitingConnections();
  });
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait_for(lock, limits_.stop_grace, [this] { return live_.empty() || !serving_; });
  io_.stop();  // whatever is still open is ended
  changed_.wait(lock, [this] { return !serving_; });
}

}  // namespace

class HttpServer::Impl : public Core {
 public:
  using Core::Core;
};

HttpServer::HttpServer(TransportLimits limits) : impl_(std::make_shared<Impl>(std::move(limits))) {}
HttpServer::~HttpServer() = default;

Status HttpServer::Listen(int port) { return impl_->Listen(port); }

Status HttpServer::Serve(Handler handler, HeadCheck check) {
  return impl_->Serve(std::move(handler), std::move(check));
}

Status HttpServer::Serve(int port, Handler handler, HeadCheck check) {
  return impl_->Serve(port, std::move(handler), std::move(check));
}

void HttpServer::Stop() { impl_->Stop(); }

}  // namespace pelmora::http
