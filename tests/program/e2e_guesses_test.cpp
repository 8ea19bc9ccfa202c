// Password guessing and a juror's vote from a device of the school network,
// against the real program. The device is a network namespace made by the
// test (this computer itself is exempt from the limit on guesses).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "device_fixture.h"
#include "election/election.h"
#include "harness/binary_harness.h"
#include "harness/test_network.h"

namespace pelmora::testing {
namespace {

// Of these, 5 are expected to get 401 and the other 995 to get 429.
constexpr int kGuesses = 1000;

class GuessesOverNetworkTest : public DeviceAndProgramTest {};

TEST_F(GuessesOverNetworkTest, AThousandWrongSignInsAreRefusedAfterTheFifthWhilePanelsGoOn) {
  TestNetwork& network = network_;
  RunningBinary* app = app_.get();
  const int port = app->port();
  const std::string& panel = admin_;

  // The teacher's panel keeps polling from this computer throughout.
  std::atomic<bool> flooding{true};
  // Atomic because the polling thread and the test's own thread both use them.
  std::atomic<int> panel_requests{0}, panel_failures{0};
  // The thread uses this function's locals by reference, so it must be joined before they go. Keep
  // ASSERT out of the stretch up to the join: it would return early and destroy a running thread,
  // which ends the whole test program.
  std::thread polling([&] {
    while (flooding) {
      ++panel_requests;
      if (app->Get("/api/participation", panel).status != 200) ++panel_failures;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::vector<int> statuses =
      network.RepeatPost(port, "/api/login", R"({"user":"profe","password":"mala"})", kGuesses);
  // Cleared before the join, or the polling loop would never end.
  flooding = false;
  polling.join();

  // Checked first because the loop below reads all kGuesses elements.
  ASSERT_EQ(statuses.size(), static_cast<size_t>(kGuesses));
  for (int i = 0; i < kGuesses; ++i) {
    // Index 4 is the fifth attempt and the last to get 401; index 5, the sixth, is the first to
    // get 429.
    ASSERT_EQ(statuses[i], i < 5 ? 401 : 429) << "attempt " << i + 1;
  }
  // Zero failures would prove nothing if the panel had never asked.
  EXPECT_GT(panel_requests, 0);
  EXPECT_EQ(panel_failures, 0);

  // The right password waits too; the computer itself is never held up.
  auto [status, body] =
      network.Request(port, "POST", "/api/login", R"({"user":"profe","password":"clave-1"})");
  EXPECT_EQ(status, 429);
  EXPECT_NE(body.find("demasiados intentos fallidos"), std::string::npos) << body;
  HttpReply refused = Fetch(port, {.method = "POST",
                                   .target = "/api/recover",
                                   .body = R"({"code":"AAAA-BBBB-CCCC","newPassword":"x"})"});
  EXPECT_EQ(refused.status, 400) << "loopback: a wrong code, not a refusal to try";
  // The same credentials just refused to the device work here, so the account itself is not
  // locked.
  EXPECT_EQ(app->Post("/api/login", R"({"user":"profe","password":"clave-1"})").status, 200);
}

TEST_F(GuessesOverNetworkTest, AJurorsSessionMakesNoDeviceAStation) {
  TestNetwork& network = network_;
  RunningBinary* app = app_.get();
  const int port = app->port();
  const std::string& admin = admin_;
  ASSERT_EQ(
      app->Post("/api/users", R"({"user":"juan","password":"ju","role":"jurado"})", admin).status,
      200);
  ASSERT_EQ(OpenSmallestElection(*app, admin), "");

  auto [signed_in, reply] =
      network.Request(port, "POST", "/api/login", R"({"user":"juan","password":"ju"})");
  ASSERT_EQ(signed_in, 200) << reply;
  // Request gives back only a status and a body, so the cookie is taken from a second sign-in made
  // on this computer and then sent from the device.
  const std::string juror =
      SessionCookie(app->Post("/api/login", R"({"user":"juan","password":"ju"})"));
  const std::string refusal =
      R"({"error":"este dispositivo no está habilitado como puesto de votación"})";
  const std::string vote =
      R"({"studentId":")" + election::StudentID("6", "A", "Eva") + R"(","choices":{"per":"c1"}})";
  EXPECT_EQ(network.Request(port, "GET", "/api/ballot", "", juror), std::make_pair(403, refusal));
  EXPECT_EQ(network.Request(port, "POST", "/api/vote", vote, juror), std::make_pair(403, refusal));
  // Asking about the station is answered even for a device that is not one.
  EXPECT_EQ(network.Request(port, "GET", "/api/station", "", juror).first, 200);
  // The refused vote left no mark on the count.
  EXPECT_NE(app->Get("/api/participation", admin).body.find("\"voted\":0"), std::string::npos);
}

}  // namespace
}  // namespace pelmora::testing
