/*
 * Checks the port probe, the listing of network interfaces and the start of the browser against
 * the running system. The tests hold real sockets, fork a child into a network of its own, put a
 * stub named xdg-open first in PATH and read /proc to find children left behind. The browser tests
 * change the PATH of the whole process, and one also its standard output and error; both are put
 * back before the next test.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// A TCP listener held open by the test on an address chosen by the system.
class HeldPort {
 public:
  // any_address points to the bare address in network byte order, 4 bytes for IPv4 and 16 for
  // IPv6. The port in it stays zero, so the system picks a free one. If no socket can be made,
  // port() is 0, which the test asserts against.
  HeldPort(int family, const void* any_address) {
    fd_ = socket(family, SOCK_STREAM, 0);
    sockaddr_storage address{};
    socklen_t size;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      std::memcpy(&v4->sin_addr, any_address, 4);
      size = sizeof(sockaddr_in);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      std::memcpy(&v6->sin6_addr, any_address, 16);
      size = sizeof(sockaddr_in6);
    }
    bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    listen(fd_, 1);
    // Reads back the port that was picked; size goes in as the room available and comes out as the
    // length used.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  ~HeldPort() { Release(); }
  // May be called early and again by the destructor. Setting fd_ to -1 keeps the second call from
  // closing a descriptor that has since been given the same number.
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(CanListenTest, IsFalseWhileAnotherListenerHoldsThePort) {
  // The IPv4 constants are in host byte order and need htonl; the in6addr ones are in network
  // order already.
  const in_addr loopback4 = {htonl(INADDR_LOOPBACK)};
  const in_addr any4 = {htonl(INADDR_ANY)};
  struct Case {
    const char* where;
    int family;
    const void* address;
  };
  for (const Case& c :
       {Case{"127.0.0.1", AF_INET, &loopback4}, Case{"0.0.0.0", AF_INET, &any4},
        Case{"::1", AF_INET6, &in6addr_loopback}, Case{"::", AF_INET6, &in6addr_any}}) {
    HeldPort held(c.family, c.address);
    ASSERT_GT(held.port(), 0) << c.where;
    // A listener on one loopback address must be enough to make the port count as taken, in either
    // family. That the same port is free after Release shows that the listener was the cause.
    EXPECT_FALSE(CanListen(held.port())) << c.where;
    held.Release();
    EXPECT_TRUE(CanListen(held.port())) << c.where;
  }
}

// Port numbers have 16 bits: 65536 cut down to them would become 0, which asks the system for a
// free port and would succeed.
TEST(CanListenTest, RefusesPortsOutOfRange) {
  EXPECT_FALSE(CanListen(-1));
  EXPECT_FALSE(CanListen(65536));
}

TEST(ListInterfacesTest, ListsLoopbackAsUpWithItsAddresses) {
  auto interfaces = ListInterfaces();
  ASSERT_TRUE(interfaces.has_value());
  const NetInterface* lo = nullptr;
  for (const auto& found : *interfaces) {
    if (found.name == "lo") lo = &found;
  }
  ASSERT_NE(lo, nullptr);
  EXPECT_TRUE(lo->up);
  EXPECT_TRUE(lo->loopback);
  // Addresses are held as 16 bytes with IPv4 in its mapped form: ten zeros, two bytes of ff, then
  // 127, 0, 0, 1.
  const std::array<uint8_t, 16> mapped_127 = {0, 0, 0,    0,    0,   0, 0, 0,
                                              0, 0, 0xff, 0xff, 127, 0, 0, 1};
  EXPECT_NE(std::find(lo->addresses.begin(), lo->addresses.end(), mapped_127), lo->addresses.end());
  // insert reports false for a name already seen, so an interface with several addresses must
  // still be one entry.
  std::set<std::string> names;
  for (const auto& found : *interfaces) EXPECT_TRUE(names.insert(found.name).second) << found.name;
}

// In a network namespace of its own (a forked child, so that the test
// process keeps its network), sets up the commands' interfaces and routes and
// lists the interfaces as "name routed" or "name -" lines. Nothing when the
// namespace cannot be made (not root).
std::optional<std::string> InterfacesInFreshNetwork(const std::vector<std::string>& commands) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  pid_t child = fork();
  // The child leaves through _exit, so it neither returns into the test runner nor flushes buffers
  // copied from the parent. Its codes are 2 for no namespace, 3 for a failed command and 4 for a
  // listing not written whole.
  if (child == 0) {
    close(out[0]);
    if (unshare(CLONE_NEWNET) != 0) _exit(2);
    for (const std::string& command : commands) {
      if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) _exit(3);
    }
    std::string listing;
    for (const NetInterface& found : ListInterfaces().value_or(std::vector<NetInterface>{})) {
      listing += found.name + (found.default_route ? " routed\n" : " -\n");
    }
    _exit(write(out[1], listing.data(), listing.size()) == ssize_t(listing.size()) ? 0 : 4);
  }
  // While the parent held its own writing end, read would never report the end. Reading comes
  // before waitpid so that a child facing a full pipe cannot block for good.
  close(out[1]);
  std::string listing;
  char chunk[512];
  for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;) listing.append(chunk, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Code 2 alone becomes nullopt, on which the test skips. Other failures come back as text that
  // cannot match the expected table; the number in it is the raw wait status, so exit code 3 shows
  // as 768.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "setting up the network failed, status " + std::to_string(status);
  }
  return listing;
}

TEST(ListInterfacesTest, MarksTheInterfacesThatCarryADefaultRoute) {
  std::optional<std::string> listing = InterfacesInFreshNetwork({
      // Wi-Fi with the IPv4 gateway, and a second address under a label.
      "ip link add wifi0 type veth peer name wifi0p",
      "ip addr add 10.0.0.23/24 dev wifi0",
      "ip addr add 10.0.0.24/24 dev wifi0 label wifi0:1",
      "ip link set wifi0 up",
      "ip link set wifi0p up",
      "ip route add default via 10.0.0.1 dev wifi0",
      // A host-only adapter: a route to its own network, no gateway.
      "ip link add vbox0 type veth peer name vbox0p",
      "ip addr add 192.168.56.1/24 dev vbox0",
      "ip link set vbox0 up",
      // An IPv6-only uplink with a default route of its own.
      "ip link add v6up type veth peer name v6upp",
      "ip link set v6up up",
      "ip link set v6upp up",
      "ip -6 addr add fd00::2/64 dev v6up nodad",
      "ip -6 route add default via fd00::1 dev v6up",
  });
  if (!listing) GTEST_SKIP() << "cannot make a network namespace here (root is needed)";
  std::istringstream lines(*listing);
  std::map<std::string, std::string> routed;
  for (std::string name, mark; lines >> name >> mark;) routed[name] = mark;
  // The address label wifi0:1 is listed as an entry of its own and shares the route of wifi0. The
  // peer ends, named with a final p, are up or down but have no route.
  const std::map<std::string, std::string> expected = {
      {"lo", "-"},    {"wifi0", "routed"}, {"wifi0:1", "routed"}, {"wifi0p", "-"},
      {"vbox0", "-"}, {"vbox0p", "-"},     {"v6up", "routed"},    {"v6upp", "-"},
  };
  EXPECT_EQ(routed, expected) << *listing;
}

// The test process's children that have not been reaped, zombies included.
std::vector<std::string> ChildrenOfThisProcess() {
  std::vector<std::string> children;
  const std::string me = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are no process, and processes that ended meanwhile, give no line.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may hold spaces and parentheses itself, so the
    // last one is sought. In "42 (a) b) S 7" the text after it gives state S and parent 7.
    auto close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(line.substr(close_paren + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == me) children.push_back(entry.path().filename().string() + " " + state);
  }
  return children;
}

class OpenBrowserTest : public testing::Test {
 protected:
  // The folder goes in front of PATH, so the stub is found before an installed xdg-open while the
  // stub's own commands, such as mv and sleep, are still found. The process id in its name keeps
  // parallel runs apart.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pelmora-browser-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    saved_path_ = getenv("PATH");
    setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  void WriteStub(const std::string& body) {
    fs::path stub = dir_ / "xdg-open";
    // The unnamed stream closes at the end of this statement; Linux refuses to execute a file that
    // is still open for writing.
    std::ofstream(stub) << "#!/bin/sh\n" << body;
    fs::permissions(stub, fs::perms::owner_all);
  }

  std::string ReadWhenWritten(const fs::path& file) {
    auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (steady_clock::now() < deadline) {
      std::ifstream in(file);
      std::string line;
      // A line counts only with its newline: without one, getline stops at the end of the file and
      // sets eof, and the file is read again. After ten seconds the result is empty.
      if (std::getline(in, line) && in.eof() == false) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

  // Polls /proc and does not call waitpid, which would reap the child itself and hide the zombie
  // being looked for.
  bool NoChildLeftWithin(std::chrono::seconds limit) {
    auto deadline = steady_clock::now() + limit;
    while (!ChildrenOfThisProcess().empty()) {
      if (steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  fs::path dir_;
  std::string saved_path_;
};

TEST_F(OpenBrowserTest, StartsXdgOpenWithTheUrlSilentlyAndLeavesNoZombie) {
  fs::path record = dir_ / "url";
  // The stub writes to both outputs, then records its argument in a .tmp file and renames it, so
  // the record appears complete or not at all.
  WriteStub("echo ruido\necho ruido >&2\nprintf '%s\\n' \"$1\" > " + record.string() + ".tmp\nmv " +
            record.string() + ".tmp " + record.string() + "\n");
  // Our own console output goes to a file for the duration, to see that the
  // child writes nothing there.
  fs::path console = dir_ / "console";
  // The originals are duplicated so that they can be put back. The checks wait until then, because
  // a failure message would land in the console file and be lost from the real output.
  int saved_out = dup(1), saved_err = dup(2);
  int sink = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(sink, 1);
  dup2(sink, 2);
  OpenBrowser("http://localhost:8080");
  std::string url = ReadWhenWritten(record);
  bool reaped = NoChildLeftWithin(std::chrono::seconds(10));
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(sink);
  close(saved_out);
  close(saved_err);

  EXPECT_EQ(url, "http://localhost:8080");
  EXPECT_TRUE(reaped) << "a child of the test process was left behind";
  EXPECT_EQ(fs::file_size(console), 0u);
}

TEST_F(OpenBrowserTest, ReturnsWhileTheBrowserStillRuns) {
  const std::string release = (dir_ / "release").string();
  const std::string finished = (dir_ / "finished").string();
  // The stub runs until the test releases it (or gives up after 10 s).
  WriteStub("for i in $(seq 200); do [ -e " + release + " ] && break; sleep 0.05; done\ntouch " +
            finished + "\n");
  OpenBrowser("http://localhost:8081");
  EXPECT_FALSE(fs::exists(finished)) << "OpenBrowser waited for the browser";
  // The file's existence is what ends the stub's loop. The limit of 15 s is longer than the stub's
  // own 10 s.
  std::ofstream(release).put('\n');
  EXPECT_TRUE(NoChildLeftWithin(std::chrono::seconds(15)));
}

TEST_F(OpenBrowserTest, IsSilentWhenNoBrowserCanBeStarted) {
  // TearDown restores the full PATH. A child that finds nothing to execute must end and be reaped
  // like one that started the browser.
  setenv("PATH", dir_.c_str(), 1);  // holds no xdg-open
  OpenBrowser("http://localhost:8080");
  EXPECT_TRUE(NoChildLeftWithin(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace pelmora::platform
