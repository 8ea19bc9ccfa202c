// Runs the real pelmora binary for end-to-end tests, and speaks HTTP to it
// over loopback.
//
// The binary comes from the environment variable PELMORA_BINARY (set by
// CMake for ctest), else from "pelmora" beside the test executable. Each run
// gets a fresh temp folder as its working directory and a stub "xdg-open"
// first on PATH that records every URL it is asked to open.
//
// A binary whose name ends in ".exe" is the Windows program: it runs under
// Wine ("wine pelmora.exe" execs, so the process is the program) in the
// prefix PELMORA_WINEPREFIX names (else "wine" beside the program), with
// WINEDEBUG=-all and no DISPLAY. Its browser launch goes through Wine to the
// same stub. The prefix's wineserver is started persistent, so that Wine's
// helpers never hold the program's output open; scripts/wine-prefix.sh down
// ends it (ctest does so after the last test).
//
//   auto app = pelmora::testing::RunningBinary::Start();
//   ASSERT_TRUE(app->started()) << app->failure();
//   HttpReply reply = app->Get("/api/session");
//   HttpReply login = app->Post("/api/login", R"({"user":"a","password":"b"})");
//   std::string cookie = SessionCookie(login);   // "sesion=..."
//   HttpReply users = app->Get("/api/users", cookie);
//
// Several requests on one connection: HttpConnection.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Every field has a default, so a request names only what it changes
// ({.target = "/x"}).
struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";  // path and query, sent as given
  Headers headers = {};      // e.g. {"Cookie", "sesion=..."}; Host is added unless given
  // Sent with Content-Length when not empty or not GET/HEAD, and then with
  // "Content-Type: application/json" unless the headers name another.
  std::string body = {};
};

struct HttpReply {
  int status = 0;   // 0: no reply (connection failed or closed)
  Headers headers;  // in the order received
  std::string body;
  std::string error;  // why status is 0

  // The first header of that name (letter case ignored), or "".
  std::string Header(std::string_view name) const;
  // Every header of that name, e.g. all Set-Cookie lines.
  std::vector<std::string> AllHeaders(std::string_view name) const;
};

// The "name=value" pair of the Set-Cookie header that sets `name` in
// `reply`, ready to send back as a Cookie header; "" when none.
std::string CookieFrom(const HttpReply& reply, std::string_view name);
// CookieFrom(reply, "sesion").
std::string SessionCookie(const HttpReply& reply);

// One TCP connection to 127.0.0.1:port, kept alive across requests. Every
// call blocks, and gives up after `timeout` without an answer.
class HttpConnection {
 public:
  explicit HttpConnection(int port, std::chrono::seconds timeout = std::chrono::seconds(30));
  // To an IPv4 or IPv6 `address` (a test network's host side), from `source` when
  // given; the socket lives in the network namespace of the calling thread.
  HttpConnection(const std::string& address, int port, std::chrono::seconds timeout,
                 const std::string& source = "");
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends one request and reads its whole reply (Content-Length or until
  // close). A HEAD request reads no body.
  HttpReply Send(const HttpRequest& request);
  // Writes raw bytes, for tests of malformed or partial requests.
  bool SendRaw(std::string_view bytes);
  // Reads one reply after SendRaw.
  HttpReply ReadReply(bool head = false);
  // Whether the server has closed this connection (reads EOF or a reset),
  // waiting up to `wait` for it.
  bool ClosedByServer(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

 private:
  int fd_ = -1;
  std::string address_;
  int port_;
  std::string buffered_;
};

// One request on a fresh connection ("Connection: close").
HttpReply Fetch(int port, HttpRequest request);

// The binary, running in its own temp folder.
class RunningBinary {
 public:
  struct Options {
    // Runs in the fresh folder before the binary starts (e.g. to put a
    // broken "pelmora.db" there).
    std::function<void(const std::filesystem::path& folder)> prepare = {};
    // How long to wait for the banner.
    std::chrono::seconds banner_timeout = std::chrono::seconds(30);
    // Run in this existing folder instead of a fresh one (e.g. to restart on
    // the database of an earlier run); it is left in place afterwards.
    std::filesystem::path working_folder = {};
    // Soft and hard limits on open files for the program, as a desktop
    // session may set them (prlimit); the test's own limits when 0.
    uint64_t open_files_soft = 0;
    uint64_t open_files_hard = 0;
  };

  // Starts the binary and waits for its ten-line banner and its listener,
  // or its exit.
  static std::unique_ptr<RunningBinary> Start(Options options);
  static std::unique_ptr<RunningBinary> Start() { return Start(Options{}); }
  // Ends the process (SIGTERM, then SIGKILL) and removes the folder.
  ~RunningBinary();
  RunningBinary(const RunningBinary&) = delete;
  RunningBinary& operator=(const RunningBinary&) = delete;

  // The banner was read and the port it names accepts connections.
  bool started() const { return port_ > 0; }
  // Why it did not start (also holds standard error so far).
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Kills the process with SIGKILL at once, as a power cut or a closed
  // console would end it, and reaps it. The folder stays until destruction.
  void KillNow();
  // The lines read from standard output, without line breaks.
  const std::vector<std::string>& banner() const { return banner_; }
  const std::filesystem::path& folder() const { return folder_; }
  // The URLs passed to xdg-open so far, oldest first.
  std::vector<std::string> BrowserCalls() const;

  // Waits for the process to end: its exit status, or nothing on timeout
  // or death by a signal. Standard error is then in StandardError().
  std::optional<int> WaitForExit(std::chrono::seconds timeout = std::chrono::seconds(30));
  std::string StandardError();

  // One request each on a fresh connection; `cookie` becomes a Cookie header.
  HttpReply Request(HttpRequest request) const { return Fetch(port_, std::move(request)); }
  HttpReply Get(const std::string& target, const std::string& cookie = "") const;
  HttpReply Post(const std::string& target, const std::string& body,
                 const std::string& cookie = "") const;
  HttpReply Delete(const std::string& target, const std::string& body,
                   const std::string& cookie = "") const;

 private:
  RunningBinary() = default;
  void ReadBanner(std::chrono::seconds timeout);
  void CollectStandardError();

  std::filesystem::path root_;  // removed at destruction
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  bool exited_ = false;
  std::optional<int> exit_status_;
  int port_ = 0;
  std::vector<std::string> banner_;
  std::string stderr_text_;
  std::string failure_;
};

// The binary's path (PELMORA_BINARY, else beside the test executable).
std::filesystem::path BinaryPath();

// Creates the first administrator, "profe" with the password "clave-1", and
// signs in as them: the session cookie, or "" when either step failed.
std::string FirstAdministrator(RunningBinary& app);

// Sets up the smallest election as the administrator `admin` (a cookie):
// one position "Personero" with the candidate Ana, one student (6 A Eva),
// the jury's check-in when `check_in`, voting open. Empty when every step
// answered 200, else the step that did not.
std::string OpenSmallestElection(RunningBinary& app, const std::string& admin,
                                 bool check_in = false);

}  // namespace pelmora::testing
