/*
 * Runs the real program as a child process and talks to it over plain sockets, so that tests see
 * it as a browser would. Start makes a temporary folder with a stub browser launcher, forks the
 * program, reads its banner for the port and waits until that port accepts connections. Get, Post
 * and Delete then build requests, while HttpConnection writes and parses HTTP itself and keeps
 * surplus bytes for the next reply. Problems are recorded as text in the run or the reply, so a
 * test must look there before it trusts the rest. Destroying the run ends the child and deletes
 * the temporary folder.
 */
#include "harness/binary_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The four-iterator std::equal returns false for texts of different length. The casts are needed
// because tolower is undefined for a negative char.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Header lines are split at the newline alone, so a value may still end in a carriage return: "
// 12\r" becomes "12".
std::string Trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == text.npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(start, end - start + 1));
}

// Milliseconds left until `deadline`, at least 0.
int MillisecondsUntil(Clock::time_point deadline) {
  // The lower bound matters to poll, which takes a negative timeout as a wait without end.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// The temporary stream closes at the end of its statement, so the text is on file before the mode
// changes, and no open writer stops the script from being executed.
void WriteExecutable(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// The stub browser launcher: appends its URL to `calls`.
std::string StubXdgOpen(const fs::path& calls) {
  // Each call adds one line, which BrowserCalls reads back.
  return "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + calls.string() + "'\n";
}

// The environment of this process with `bin` first on PATH, and `changes`
// ("NAME=value" set, "NAME" removed) applied.
std::vector<std::string> EnvironmentWithPathFirst(const fs::path& bin,
                                                  const std::vector<std::string>& changes) {
  // Compares the name with its equals sign, so a change to DISPLAY leaves a variable such as
  // DISPLAY_MODE alone. Inherited entries that match are left out here; the new values are
  // appended later, which avoids two entries for one name.
  auto changed = [&](std::string_view entry) {
    return std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
      const std::string name = change.substr(0, change.find('='));
      return entry.starts_with(name + "=");
    });
  };
  std::vector<std::string> environment;
  std::string path = "PATH=" + bin.string();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("PATH=")) {
      // The inherited folders stay behind `bin`, so the stub hides a real xdg-open while other
      // commands are still found.
      path += ":" + std::string(text.substr(5));
    } else if (!changed(text)) {
      environment.emplace_back(text);
    }
  }
  environment.push_back(path);
  for (const std::string& change : changes) {
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  return environment;
}

// A Windows build is recognised by its extension alone and is then started through wine.
bool IsWindowsProgram(const fs::path& binary) { return binary.extension() == ".exe"; }

// The first `name` on PATH, or "" when there is none.
std::string FindOnPath(const std::string& name) {
  // execve does not search PATH, so Start needs the full path. Empty entries in PATH are skipped.
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// An empty variable counts as unset; the prefix then lies beside the binary.
fs::path WinePrefix() {
  if (const char* prefix = std::getenv("PELMORA_WINEPREFIX"); prefix && *prefix) return prefix;
  return BinaryPath().parent_path() / "wine";
}

// Wine reaches a prefix's server through a folder under TMPDIR whose name it
// keeps in the prefix, and a test may point TMPDIR elsewhere for the program
// (then deleting that folder). Wine therefore always runs with the TMPDIR
// the test process started with, which scripts/wine-prefix.sh saw too: every
// run finds the one server, and "wine-prefix.sh down" can end it.
const std::string* const kStartingTmpdir = [] {
  // Runs during static initialisation, before a test body can change TMPDIR. The null pointer
  // keeps "not set" apart from "set to an empty text".
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir == nullptr ? nullptr : new std::string(tmpdir);
}();

// The change to the environment that gives wine that TMPDIR.
std::string WineTmpdir() {
  // The bare name tells EnvironmentWithPathFirst to remove the variable, the form with a value to
  // set it.
  return kStartingTmpdir == nullptr ? "TMPDIR" : "TMPDIR=" + *kStartingTmpdir;
}

// Makes the prefix once and starts its persistent wineserver (a no-op when it
// runs already), as scripts/wine-prefix.sh does.
void PrepareWine(const fs::path& prefix) {
  static std::once_flag once;
  // Concurrent callers wait here until the first one is done. Later calls do nothing, even with
  // another prefix, so one test process works with one prefix.
  std::call_once(once, [&] {
    fs::create_directories(prefix);
    const std::string tmpdir = kStartingTmpdir == nullptr
                                   ? "unset TMPDIR; "
                                   : "export TMPDIR='" + *kStartingTmpdir + "'; ";
    // The prefix is created only when its system.reg is absent. The redirections keep the server,
    // which stays alive, from holding on to the input and output of the test process.
    const std::string setup = tmpdir + "export WINEPREFIX='" + prefix.string() +
                              "' WINEDEBUG=-all; unset DISPLAY; "
                              "wineserver -p </dev/null >/dev/null 2>&1; "
                              "[ -f \"$WINEPREFIX/system.reg\" ] || "
                              "wineboot -i </dev/null >/dev/null 2>&1";
    // A failure shows as a program that does not start.
    const int status = std::system(setup.c_str());
    static_cast<void>(status);
  });
}

}  // namespace

// ---- Replies ----------------------------------------------------------------

std::string HttpReply::Header(std::string_view name) const {
  // Returns the first match. An absent header and one with an empty value both give "".
  for (const auto& [key, value] : headers) {
    if (EqualIgnoringCase(key, name)) return value;
  }
  return "";
}

// Needed for Set-Cookie, which a reply may carry several times.
std::vector<std::string> HttpReply::AllHeaders(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (EqualIgnoringCase(key, name)) values.push_back(value);
  }
  return values;
}

std::string CookieFrom(const HttpReply& reply, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const std::string& line : reply.AllHeaders("Set-Cookie")) {
    // Cuts off the attributes: "sesion=abc; Path=/" gives "sesion=abc", the form that a Cookie
    // header takes. The cookie's name is compared with its case, unlike the header's.
    if (line.starts_with(prefix)) return line.substr(0, line.find(';'));
  }
  return "";
}

std::string SessionCookie(const HttpReply& reply) { return CookieFrom(reply, "sesion"); }

// ---- HttpConnection -----------------------------------------------------------

HttpConnection::HttpConnection(int port, std::chrono::seconds timeout)
    : HttpConnection("127.0.0.1", port, timeout) {}

namespace {

// A socket address for an IPv4 or IPv6 literal.
sockaddr_storage socketAddress(const std::string& text, int port) {
  sockaddr_storage storage{};
  if (text.find(':') != std::string::npos) {
    auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    address->sin6_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET6, text.c_str(), &address->sin6_addr);
  } else {
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, text.c_str(), &address->sin_addr);
  }
  return storage;
}

// The calls take the size of the family's own structure, which is smaller than the storage that
// holds either.
socklen_t lengthOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

}  // namespace

HttpConnection::HttpConnection(const std::string& address, int port, std::chrono::seconds timeout,
                               const std::string& source)
    : address_(address), port_(port) {
  sockaddr_storage to = socketAddress(address, port);
  // Port 0 lets the system choose a free local port when the connection is bound to a source
  // address.
  sockaddr_storage from = socketAddress(source, 0);
  // Close-on-exec keeps a program started later from inheriting the socket, which would hold the
  // connection open after this side closes it.
  fd_ = ::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // Set before connecting, because on Linux the send timeout also limits connect. Later reads and
  // writes give up after the same time.
  timeval limit{static_cast<time_t>(timeout.count()), 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  // The source must be bound before connecting. If either step fails, the descriptor becomes -1,
  // which the other methods take as not connected.
  if ((!source.empty() && ::bind(fd_, reinterpret_cast<sockaddr*>(&from), lengthOf(from)) != 0) ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&to), lengthOf(to)) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

HttpConnection::~HttpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool HttpConnection::SendRaw(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would end the whole test
    // process with SIGPIPE; with it, send fails and the method returns false. A partial send goes
    // round the loop with the rest.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return fd_ >= 0;
}

HttpReply HttpConnection::Send(const HttpRequest& request) {
  // Lets a test supply its own Host or Content-Type, which then replaces the default instead of
  // standing beside it.
  auto names = [&request](std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(), [name](const auto& header) {
      return EqualIgnoringCase(header.first, name);
    });
  };
  std::string text = request.method + " " + request.target + " HTTP/1.1\r\n";
  if (!names("Host")) {
    // An IPv6 address goes in brackets, as in [::1]:8080, to keep its colons apart from the one
    // before the port.
    const bool ipv6 = address_.find(':') != std::string::npos;
    text +=
        "Host: " + (ipv6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(port_) + "\r\n";
  }
  for (const auto& [name, value] : request.headers) text += name + ": " + value + "\r\n";
  // A POST or DELETE with an empty body still sends Content-Length: 0, which tells the server not
  // to wait for one. A GET gets these headers only when it has a body.
  const bool bodiless = request.method == "GET" || request.method == "HEAD";
  if (!request.body.empty() || !bodiless) {
    if (!names("Content-Type")) text += "Content-Type: application/json\r\n";
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  text += "\r\n";
  text += request.body;
  // A refusal may come while the body is still going out: read it anyway.
  SendRaw(text);
  return ReadReply(request.method == "HEAD");
}

// Reads one reply from the connection. `head` must be true for the answer to a HEAD request, whose
// Content-Length describes a body that is not sent. Bytes beyond this reply stay in buffered_ for
// the next call.
HttpReply HttpConnection::ReadReply(bool head) {
  HttpReply reply;
  if (fd_ < 0) {
    reply.error = "not connected";
    return reply;
  }
  char chunk[64 * 1024];
  auto read_more = [&]() {
    ssize_t got;
    do {
      got = ::recv(fd_, chunk, sizeof(chunk), 0);
    } while (got < 0 && errno == EINTR);
    if (got > 0) buffered_.append(chunk, static_cast<size_t>(got));
    // False means that the server closed, the read failed or the timeout passed; the callers do
    // not tell these apart.
    return got > 0;
  };
  for (;;) {
    size_t end;
    // The head may arrive in pieces, so the search is repeated over all buffered bytes until the
    // blank line is there.
    while ((end = buffered_.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more()) {
        reply.error = buffered_.empty() ? "connection closed without a reply" : "truncated reply";
        return reply;
      }
    }
    std::istringstream head_lines(buffered_.substr(0, end));
    buffered_.erase(0, end + 4);
    std::string line;
    std::getline(head_lines, line);
    if (line.size() < 12 || !line.starts_with("HTTP/1.")) {
      reply.error = "bad status line: " + line;
      return reply;
    }
    // The code starts at index 9, after "HTTP/1.1 "; the length check above ensures that its three
    // characters exist.
    reply.status = std::atoi(line.c_str() + 9);
    // Drops the headers of an interim reply, which would otherwise mix with those of the real one.
    reply.headers.clear();
    while (std::getline(head_lines, line)) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      reply.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    if (reply.status != 100) break;  // an interim reply: the real one follows
  }
  // These replies have no body, whatever their headers say; waiting for one would last until the
  // timeout.
  if (head || reply.status == 204 || reply.status == 304) return reply;
  std::string length = reply.Header("Content-Length");
  if (length.empty()) {  // until the server closes
    while (read_more()) {
    }
    reply.body = std::move(buffered_);
    // A moved-from string has no specified content, so it is emptied explicitly.
    buffered_.clear();
    return reply;
  }
  size_t size = std::stoull(length);
  while (buffered_.size() < size) {
    if (!read_more()) {
      reply.error = "truncated body";
      break;
    }
  }
  // After a truncated body, what did arrive is still returned along with the error.
  size = std::min(size, buffered_.size());
  reply.body = buffered_.substr(0, size);
  buffered_.erase(0, size);
  return reply;
}

bool HttpConnection::ClosedByServer(std::chrono::milliseconds wait) {
  // True also when the connection was never made. Unread bytes count as still open, as does a wait
  // that ends without any event.
  if (fd_ < 0) return true;
  if (!buffered_.empty()) return false;
  pollfd watch{fd_, POLLIN, 0};
  if (::poll(&watch, 1, static_cast<int>(wait.count())) <= 0) return false;
  char byte;
  // Peeking leaves the byte in place for a later ReadReply. A result of 0 is an orderly close, a
  // negative one an error such as a reset.
  return ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
}

HttpReply Fetch(int port, HttpRequest request) {
  HttpConnection connection(port);
  if (!connection.connected()) {
    HttpReply reply;
    reply.error = "cannot connect to port " + std::to_string(port);
    return reply;
  }
  // Asks the server to close afterwards, since this connection serves a single request. The
  // request is taken by value so that the caller's copy stays unchanged.
  request.headers.emplace_back("Connection", "close");
  return connection.Send(request);
}

// ---- RunningBinary ------------------------------------------------------------

fs::path BinaryPath() {
  if (const char* configured = std::getenv("PELMORA_BINARY"); configured && *configured) {
    return configured;
  }
  // Without the variable, the program is expected beside the test executable: a test at
  // /build/tests looks for /build/pelmora.
  return fs::read_symlink("/proc/self/exe").parent_path() / "pelmora";
}

// Returns an object even when starting fails; failure_ then holds the reason. Whatever was set up
// before the failure is released by the destructor.
std::unique_ptr<RunningBinary> RunningBinary::Start(Options options) {
  std::unique_ptr<RunningBinary> run(new RunningBinary());
  std::string root_template = (fs::temp_directory_path() / "pelmora-test-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs a string that can be changed.
  if (::mkdtemp(root_template.data()) == nullptr) {
    run->failure_ = "cannot make a temp folder";
    return run;
  }
  const fs::path root = root_template;
  run->root_ = root;
  // The destructor deletes root_, so a working folder that the caller keeps elsewhere survives and
  // can serve a second run on the same data.
  run->folder_ = options.working_folder.empty() ? root / "app" : options.working_folder;
  fs::create_directories(run->folder_);
  fs::create_directories(root / "bin");
  WriteExecutable(root / "bin" / "xdg-open", StubXdgOpen(root / "browser-calls.txt"));
  // Runs once the folder exists and before the program starts, so a test can put files there for
  // it to find.
  if (options.prepare) options.prepare(run->folder_);

  const fs::path binary = BinaryPath();
  if (!fs::exists(binary)) {
    run->failure_ = "no binary at " + binary.string() + " (set PELMORA_BINARY)";
    return run;
  }
  // Everything the child needs is prepared before fork: no allocation after it.
  std::string binary_text = binary.string();
  const std::string folder_text = run->folder_.string();
  std::vector<std::string> changes;
  std::vector<char*> argv;
  // argv and envp hold pointers into these strings, so the strings must stay alive and unchanged
  // from the moment their data() is taken until the fork. Under wine, argv is wine, the binary and
  // the closing null.
  std::string program = binary_text;
  if (IsWindowsProgram(binary)) {
    program = FindOnPath("wine");
    if (program.empty()) {
      run->failure_ = "wine is not installed (scripts/setup.sh installs it)";
      return run;
    }
    const fs::path prefix = WinePrefix();
    PrepareWine(prefix);
    changes = {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all", "DISPLAY", WineTmpdir()};
    argv.push_back(program.data());
  }
  argv.push_back(binary_text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = EnvironmentWithPathFirst(root / "bin", changes);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Close-on-exec keeps the pipe ends out of other programs started meanwhile. The copies that
  // dup2 makes in the child do not carry the flag, so its output and error streams stay open.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    run->failure_ = "cannot make pipes";
    return run;
  }
  rlimit open_files{};
  ::getrlimit(RLIMIT_NOFILE, &open_files);
  // A zero option keeps the limit of the test process. The new limits are applied in the child, so
  // the tests themselves keep theirs.
  if (options.open_files_soft > 0) open_files.rlim_cur = options.open_files_soft;
  if (options.open_files_hard > 0) open_files.rlim_max = options.open_files_hard;
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child leaves through _exit, which does not flush output buffers copied from the test
    // process. Status 126 means that the limits were refused, for example a soft limit above the
    // hard one; 127 means that the folder or the program could not be used.
    if (::setrlimit(RLIMIT_NOFILE, &open_files) != 0) ::_exit(126);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (::chdir(folder_text.c_str()) == 0) ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent has closed its write ends, so the child's end shows as end of file on these. They
  // are stored before the fork is checked, so that the destructor closes them in that case too.
  run->stdout_fd_ = out[0];
  run->stderr_fd_ = err[0];
  if (pid < 0) {
    run->failure_ = "cannot fork";
    return run;
  }
  run->pid_ = pid;
  run->ReadBanner(options.banner_timeout);
  return run;
}

// One deadline covers both the reading of the banner and the wait for the port. port_ is set at
// the very end, once a connection has succeeded.
void RunningBinary::ReadBanner(std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string text;
  // Ten newlines make a complete banner. One read may bring more, and banner_ then keeps those
  // lines as well.
  while (std::count(text.begin(), text.end(), '\n') < 10) {
    pollfd watch{stdout_fd_, POLLIN, 0};
    if (::poll(&watch, 1, MillisecondsUntil(deadline)) <= 0) {
      failure_ = "no banner within the time limit";
      break;
    }
    char chunk[4096];
    ssize_t got = ::read(stdout_fd_, chunk, sizeof(chunk));
    if (got <= 0) {
      failure_ = "the program ended before its banner";
      break;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) banner_.push_back(line);
  if (!failure_.empty()) {
    // Gives the program a moment to end, so that its last error output can be collected for the
    // message.
    WaitForExit(std::chrono::seconds(2));
    failure_ += "; stderr: " + StandardError();
    return;
  }
  const std::string prefix = "     http://localhost:";
  if (banner_.size() < 5 || !banner_[4].starts_with(prefix)) {
    failure_ = "no panel URL on the banner's fifth line";
    return;
  }
  // atoi stops at the first character that is not a digit, so anything after the port does no
  // harm.
  const int port = std::atoi(banner_[4].c_str() + prefix.size());
  // The banner comes before the listener opens: wait until it accepts.
  while (!HttpConnection(port).connected()) {
    // A zero timeout checks once without waiting. It lets a program that has ended be reported at
    // once instead of at the deadline.
    WaitForExit(std::chrono::seconds(0));
    if (exited_) {
      failure_ = "the program ended after its banner; stderr: " + StandardError();
      return;
    }
    if (Clock::now() >= deadline) {
      failure_ = "the program does not accept connections on port " + std::to_string(port);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  port_ = port;
}

std::vector<std::string> RunningBinary::BrowserCalls() const {
  std::vector<std::string> calls;
  std::ifstream file(root_ / "browser-calls.txt");
  for (std::string line; std::getline(file, line);) calls.push_back(line);
  return calls;
}

// Returns the exit status, or nothing while the program runs or when a signal ended it; exited_
// tells those two apart. A process can be reaped only once, so the status is stored and later
// calls return it again.
std::optional<int> RunningBinary::WaitForExit(std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (pid_ > 0 && !exited_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_status_;
}

// Adds to stderr_text_ what has arrived since the last call, so StandardError returns the whole
// text so far each time. After the exit it waits up to a second for each piece and stops at end of
// file.
void RunningBinary::CollectStandardError() {
  if (stderr_fd_ < 0) return;
  for (;;) {
    pollfd watch{stderr_fd_, POLLIN, 0};
    // A running program keeps the pipe open: take only what is there now.
    if (::poll(&watch, 1, exited_ ? 1000 : 0) <= 0) return;
    char chunk[4096];
    ssize_t got = ::read(stderr_fd_, chunk, sizeof(chunk));
    if (got <= 0) return;
    stderr_text_.append(chunk, static_cast<size_t>(got));
  }
}

std::string RunningBinary::StandardError() {
  CollectStandardError();
  return stderr_text_;
}

RunningBinary::~RunningBinary() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGTERM);
    // A program ended by the signal has no exit status, so exited_ is checked as well. Its pid is
    // already reaped then and must not be signalled again, as it may belong to another process.
    if (!WaitForExit(std::chrono::seconds(3)) && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
  if (!root_.empty()) {
    // The error code version does not throw when a file cannot be deleted, which matters inside a
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

// Ends the program with no chance to tidy up, and returns after the process is gone. Marking it as
// exited keeps WaitForExit and the destructor from waiting for it again.
void RunningBinary::KillNow() {
  if (pid_ <= 0 || exited_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  exited_ = true;
}

// The cookie is a "name=value" text as SessionCookie returns it; an empty one sends no Cookie
// header.
HttpReply RunningBinary::Get(const std::string& target, const std::string& cookie) const {
  HttpRequest request{.method = "GET", .target = target};
  if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
  return Request(std::move(request));
}

HttpReply RunningBinary::Post(const std::string& target, const std::string& body,
                              const std::string& cookie) const {
  HttpRequest request{.method = "POST", .target = target, .body = body};
  if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
  return Request(std::move(request));
}

HttpReply RunningBinary::Delete(const std::string& target, const std::string& body,
                                const std::string& cookie) const {
  HttpRequest request{.method = "DELETE", .target = target, .body = body};
  if (!cookie.empty()) request.headers.emplace_back("Cookie", cookie);
  return Request(std::move(request));
}

// Creates the account, then logs in with the same body. Returns the session cookie for later
// requests, or "" when the account is refused or the login sets no cookie.
std::string FirstAdministrator(RunningBinary& app) {
  constexpr const char* kAccount = R"({"user":"profe","password":"clave-1"})";
  if (app.Post("/api/account", kAccount).status != 200) return "";
  return SessionCookie(app.Post("/api/login", kAccount));
}

// Posts the election, then the roll, then the opening, and stops at the first reply other than
// 200. Returns "" on success, otherwise the path and the server's answer, such as "/api/roll:
// ...", so a test can compare with "" and see which step failed.
std::string OpenSmallestElection(RunningBinary& app, const std::string& admin, bool check_in) {
  const std::string election =
      std::string(R"({"title":"E",)") + (check_in ? R"("checkIn":true,)" : "") +
      R"("positions":[{"id":"per","name":"Personero","candidates":[{"id":"c1","name":"Ana"}]}]})";
  const std::pair<std::string, std::string> steps[] = {
      {"/api/election", election},
      {"/api/roll", R"({"students":[{"grade":"6","course":"A","name":"Eva"}]})"},
      {"/api/open", R"({"open":true})"},
  };
  for (const auto& [path, body] : steps) {
    HttpReply reply = app.Post(path, body, admin);
    if (reply.status != 200) return std::string(path) + ": " + reply.body;
  }
  return "";
}

}  // namespace pelmora::testing
