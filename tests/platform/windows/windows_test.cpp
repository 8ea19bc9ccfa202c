// The Windows side through its own seams, where Wine does not behave as
// Windows: the browser's command line, text on a pipe, the stop notices.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/windows/browser.h"
#include "platform/windows/console.h"
#include "platform/windows/stop.h"
#include "platform/windows/wide.h"

namespace pelmora::platform {
namespace {

using namespace std::chrono_literals;

// The system directory is passed in, so the expected lines do not depend on where Windows is
// installed on the machine that runs the test.
TEST(BrowserCommandLineTest, RunsTheSystemsRundll32WithTheUrlOrNothing) {
  const std::wstring system = L"C:\\Windows\\system32";
  struct Case {
    std::string url;
    std::optional<std::wstring> line;
  };
  // The program path is quoted but the URL is not, so a URL with a space, tab, line break or quote
  // gives no command line, as does an empty one. Characters such as & and % pass through
  // unchanged.
  for (const Case& c :
       std::vector<Case>{{"http://localhost:8080",
                          L"\"C:\\Windows\\system32\\rundll32.exe\" url.dll,FileProtocolHandler "
                          L"http://localhost:8080"},
                         {"http://localhost:8099/votar?x=1&y=%20",
                          L"\"C:\\Windows\\system32\\rundll32.exe\" url.dll,FileProtocolHandler "
                          L"http://localhost:8099/votar?x=1&y=%20"},
                         {"", std::nullopt},
                         {"http://a b", std::nullopt},
                         {"http://a\"b", std::nullopt},
                         {"http://a\tb", std::nullopt},
                         {"http://a\nb", std::nullopt}}) {
    EXPECT_EQ(windows::BrowserCommandLine(system, c.url), c.line) << c.url;
  }
  // Without a directory there is no full path to rundll32.exe, and the result is nothing, not a
  // bare name left to the search path.
  EXPECT_EQ(windows::BrowserCommandLine(L"", "http://localhost:8080"), std::nullopt);
}

TEST(WriteTextTest, APipeGetsTheUtf8BytesUnchangedWithoutCarriageReturns) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  EXPECT_FALSE(windows::IsConsole(write_end));
  const std::string text = "  (Deja esta ventana abierta durante la votación)\nÑandú €\n";
  // Nothing reads the pipe yet, so this returns only because the text fits in the pipe's buffer. A
  // much longer text would block here and would need a reader on another thread.
  EXPECT_TRUE(windows::WriteText(write_end, text));
  // The write end must close before the loop below: ReadFile fails, and ends the loop, only once
  // the pipe is drained and no write handle is left. Otherwise the last read would wait forever.
  CloseHandle(write_end);
  std::string got;
  char chunk[256];
  DWORD read = 0;
  while (ReadFile(read_end, chunk, sizeof chunk, &read, nullptr) && read > 0)
    got.append(chunk, read);
  CloseHandle(read_end);
  EXPECT_EQ(got, text);
}

TEST(WideTextTest, RoundTripsAndReplacesBrokenBytes) {
  // The last character, U+1D11E, takes four bytes in UTF-8 and a surrogate pair (D834 DD1E) in
  // UTF-16, so the round trip also covers text outside the 16-bit range.
  EXPECT_EQ(windows::Utf16("votación €𝄞"), L"votaci\u00f3n \u20ac\U0001D11E");
  EXPECT_EQ(windows::Utf8(L"votaci\u00f3n \u20ac\U0001D11E"), "votación €𝄞");
  // The literal is split because "\xffb" would be read as one hex escape. The broken byte becomes
  // a single U+FFFD and its neighbours survive.
  EXPECT_EQ(windows::Utf16("a\xff"
                           "b"),
            L"a\uFFFDb");
  EXPECT_EQ(windows::Utf16(""), L"");
}

TEST(StopNoticesTest, EachEventStartsTheOneStopAndTheEndingOnesWaitForIt) {
  struct Case {
    DWORD event;
    BOOL handled;
    bool waits;
  };
  // Windows may end the process once the handler returns from a close, logoff or shutdown event,
  // so those calls must last until the stop is done. Ctrl+C and Ctrl+Break can return at once, and
  // an unknown event is left to the next handler with FALSE.
  for (const Case& c : {Case{CTRL_C_EVENT, TRUE, false}, Case{CTRL_BREAK_EVENT, TRUE, false},
                        Case{CTRL_CLOSE_EVENT, TRUE, true}, Case{CTRL_LOGOFF_EVENT, TRUE, true},
                        Case{CTRL_SHUTDOWN_EVENT, TRUE, true}, Case{12345, FALSE, false}}) {
    // `runs` and `release` are declared before `notices` because its callback holds references to
    // them and they must outlive it.
    std::atomic<int> runs = 0;
    std::atomic<bool> release = false;
    windows::StopNotices notices([&] {
      ++runs;
      while (!release) std::this_thread::sleep_for(1ms);
    });
    std::atomic<bool> returned = false;
    BOOL handled = FALSE;
    // Handle runs on its own thread because the ending events keep it blocked until `release` is
    // set.
    std::thread notice([&] {
      handled = notices.Handle(c.event);
      returned = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(returned.load(), !c.waits) << c.event;
    // A second notice of any kind never starts a second stop.
    if (c.handled) {
      // The stop is still held here, so this call must return without waiting: `release` is set
      // only afterwards, on this same thread.
      EXPECT_TRUE(notices.Handle(CTRL_C_EVENT));
    }
    // This must come before the join, or a waiting Handle would never return. `handled` is a plain
    // variable and is read only after the join.
    release = true;
    notice.join();
    EXPECT_EQ(handled, c.handled) << c.event;
    // Ctrl+C returns without waiting, so its stop may not have begun yet; the deadline keeps a
    // stop that never starts from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (c.handled && runs == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(runs.load(), c.handled ? 1 : 0) << c.event;
    // The stop thread may still be finishing: let it before `notices` goes.
    std::this_thread::sleep_for(50ms);
  }
}

TEST(ListInterfacesTest, ListsLoopbackAsUpWithItsAddress) {
  auto interfaces = ListInterfaces();
  // Wine's IP helper fails on some hosts' interface sets (seen with ifb
  // devices); Windows itself always lists its loopback.
  if (!interfaces.has_value()) GTEST_SKIP() << "the adapters could not be listed on this host";
  // Addresses are 16 bytes long, with IPv4 in its IPv6-mapped form: ten zeros, two 0xff bytes and
  // then 127.0.0.1.
  const std::array<uint8_t, 16> mapped_127 = {0, 0, 0,    0,    0,   0, 0, 0,
                                              0, 0, 0xff, 0xff, 127, 0, 0, 1};
  const auto loopback = std::find_if(interfaces->begin(), interfaces->end(), [&](const auto& i) {
    return i.loopback && std::count(i.addresses.begin(), i.addresses.end(), mapped_127) > 0;
  });
  ASSERT_NE(loopback, interfaces->end());
  EXPECT_TRUE(loopback->up);
  EXPECT_FALSE(loopback->default_route);
}

TEST(CanListenTest, IsFalseWhileAnotherListenerHoldsThePort) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  // The port stays 0, so the system picks a free one at bind, and getsockname reads back which.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(held, 1), 0);
  int size = sizeof address;
  getsockname(held, reinterpret_cast<sockaddr*>(&address), &size);
  const int port = ntohs(address.sin_port);
  EXPECT_FALSE(CanListen(port));
  closesocket(held);
  // The held socket never accepted a connection, so no lingering connection state keeps the port
  // busy after the close.
  EXPECT_TRUE(CanListen(port));
  EXPECT_FALSE(CanListen(-1));
  // Cut to 16 bits, 65536 would become 0, which means any free port and would bind, so the range
  // has to be checked before the number is narrowed.
  EXPECT_FALSE(CanListen(65536));
  WSACleanup();
}

}  // namespace
}  // namespace pelmora::platform
