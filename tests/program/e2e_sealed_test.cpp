// The seal of the air against the real program, from a device of a test
// network: a juror's session signed in sealed works only with its channel,
// and a paired booth alone votes from its address.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "device_fixture.h"
#include "election/election.h"
#include "harness/binary_harness.h"
#include "harness/sealed_client.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

class SealedOverNetworkTest : public DeviceAndProgramTest {
 protected:
  // One request from the device.
  HttpReply FromDevice(HttpRequest request) {
    // Declared outside the lambda, which fills it by reference.
    HttpReply reply;
    network_.RunInside([&] {
      // The connection is opened inside the lambda so that its socket belongs to the device's
      // network namespace and the program sees the device's address.
      HttpConnection connection(network_.host_address(), app_->port(), std::chrono::seconds(20));
      request.headers.push_back({"Host", network_.host_address()});
      reply = connection.Send(request);
    });
    return reply;
  }

  SealedKey Key() {
    std::optional<SealedKey> key = SealedKey::FromReply(FromDevice({.target = "/api/key"}).body);
    EXPECT_TRUE(key);
    return *key;
  }

  // The two layers of one exchange: outer is the HTTP reply as it crossed the network, and inner
  // is what it held once opened, empty if it could not be opened. The sealed request is kept
  // because it opens the reply and derives the channel.
  struct Sent {
    HttpReply outer;
    std::optional<InnerReply> inner;
    std::optional<SealedRequest> sealed;
  };
  // Fetches the key, seals method, target, body and channel header into one body, and posts that
  // to /api/sealed. The real target is therefore not the one in the outer request.
  Sent SealedFromDevice(const std::string& method, const std::string& target,
                        const std::string& body, const std::string& channel = "") {
    Sent sent;
    sent.sealed = Key().Seal(method, target, body, channel);
    sent.outer =
        FromDevice({.method = "POST", .target = "/api/sealed", .body = sent.sealed->body()});
    sent.inner = sent.sealed->Open(sent.outer.body);
    return sent;
  }
};

TEST_F(SealedOverNetworkTest, AJurorSignedInSealedActsOnlyThroughItsChannel) {
  ASSERT_EQ(
      app_->Post("/api/users", R"({"user":"juan","password":"clave-2","role":"jurado"})", admin_)
          .status,
      200);
  Sent login = SealedFromDevice("POST", "/api/login", R"({"user":"juan","password":"clave-2"})");
  // The outer status is about the envelope; the inner one, checked below, is the answer to the
  // sign-in itself.
  ASSERT_EQ(login.outer.status, 200) << login.outer.body;
  // The session is handed over inside the sealed reply, in pelmora-channel, and not as a cookie
  // anyone could read on the way.
  EXPECT_TRUE(login.outer.AllHeaders("Set-Cookie").empty());
  // The password never travels in the open, nor the reply.
  EXPECT_EQ(login.sealed->body().find("clave-2"), std::string::npos);
  ASSERT_TRUE(login.inner);
  ASSERT_EQ(login.inner->status, 200) << login.inner->body;
  DeviceChannel channel = login.sealed->ChannelOf(login.inner->headers["pelmora-channel"]);

  // The header is made for this method, target and body. It is kept in a variable so that exactly
  // the same one can be sent three times.
  const std::string header = channel.Header("GET", "/api/checkins", "");
  HttpReply table =
      FromDevice({.target = "/api/checkins", .headers = {{"Pelmora-Channel", header}}});
  EXPECT_EQ(table.status, 200) << table.body;
  // The same request, recorded and sent again: from the device and from
  // another address.
  HttpReply again =
      FromDevice({.target = "/api/checkins", .headers = {{"Pelmora-Channel", header}}});
  // One header is good for one request, even from the device it was made for.
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(again.Header("Pelmora-Error"), "channel-replayed");
  HttpReply elsewhere =
      app_->Request({.target = "/api/checkins", .headers = {{"Pelmora-Channel", header}}});
  EXPECT_EQ(elsewhere.status, 401);
}

TEST_F(SealedOverNetworkTest, APairedBoothAloneVotesFromItsAddress) {
  ASSERT_EQ(OpenSmallestElection(*app_, admin_), "");
  // The same secret is sent in both pairing requests, before and after the administrator enables
  // the address.
  const std::string secret = json{{"secret", std::string(43, 'Q')}}.dump();
  Sent waiting = SealedFromDevice("POST", "/api/station/pair", secret);
  ASSERT_TRUE(waiting.inner) << waiting.outer.body;
  EXPECT_EQ(waiting.inner->body, "{\"paired\":false}\n");
  ASSERT_EQ(
      app_->Post("/api/stations", json{{"ip", network_.device_address()}}.dump(), admin_).status,
      200);
  // Only now does the reply carry a channel, because the device's address has become a station.
  Sent hello = SealedFromDevice("POST", "/api/station/pair", secret);
  ASSERT_EQ(hello.inner->status, 200) << hello.inner->body;
  DeviceChannel booth = hello.sealed->ChannelOf(hello.inner->headers["pelmora-channel"]);

  const std::string vote =
      R"({"studentId":")" + election::StudentID("6", "A", "Eva") + R"(","choices":{"per":"c1"}})";
  // Sent from the enabled address but without the channel: once the booth is paired, the address
  // alone is not enough to vote.
  HttpReply plain = FromDevice({.method = "POST", .target = "/api/vote", .body = vote});
  EXPECT_EQ(plain.status, 403);
  EXPECT_EQ(plain.Header("Pelmora-Error"), "pairing-required");

  // The channel header covers the inner request, so it is made for /api/vote and not for
  // /api/sealed.
  Sent cast = SealedFromDevice("POST", "/api/vote", vote, booth.Header("POST", "/api/vote", vote));
  ASSERT_TRUE(cast.inner);
  EXPECT_EQ(cast.inner->status, 200) << cast.inner->body;
  EXPECT_EQ(cast.sealed->body().find(election::StudentID("6", "A", "Eva")), std::string::npos);

  // The whole sealed body is sent again unchanged. The refusal comes in the outer reply, with its
  // own status and header.
  HttpReply replayed =
      FromDevice({.method = "POST", .target = "/api/sealed", .body = cast.sealed->body()});
  EXPECT_EQ(replayed.status, 401);
  EXPECT_EQ(replayed.Header("Pelmora-Error"), "channel-replayed");
  json participation = json::parse(app_->Get("/api/participation", admin_).body);
  // One vote in all: neither the plain request nor the replay was counted.
  EXPECT_EQ(participation["voted"], 1) << participation.dump();
}

}  // namespace
}  // namespace pelmora::testing
