// Sealed requests, device channels and paired booths, through the route
// table with the device's side of harness/sealed_client.h.
#include <gtest/gtest.h>

#include <string>

#include "api_fixture.h"
#include "auth/broken_random.h"
#include "harness/sealed_client.h"
#include "platform/platform.h"

namespace pelmora::api::testing {
namespace {

using pelmora::testing::DeviceChannel;
using pelmora::testing::InnerReply;
using pelmora::testing::SealedKey;
using pelmora::testing::SealedRequest;

// Plays the device's side of sealed requests against the real routes: fetch the key, seal an inner
// request, post it to /api/sealed, and open the reply with the very object that sealed the
// request. A sign-in or a pairing answers with a pelmora-channel header, from which that same
// object makes a DeviceChannel; its header codes then prove later requests, each with a counter
// that passes once. The sealed request must therefore be kept until its reply is read and its
// channel made. The booth tests add an open election to these helpers and check whose ballots a
// paired address may cast.
constexpr const char* kOtherDevice = "192.168.1.77:40000";

using Headers = std::vector<std::pair<std::string, std::string>>;

// Keeps the stages of one exchange together: the reply as the network sees it, what it holds once
// opened, and the sealed request itself, which tests need again to resend its bytes or to make the
// channel. The inner reply is empty when the outer one does not open.
struct SealedReply {
  Reply outer;
  std::optional<InnerReply> inner;
  std::optional<SealedRequest> sealed;
};

class SealedTest : public ApiTest {
 protected:
  // Asks the route on each call, so a test seals to the key being served at that moment.
  SealedKey Key() {
    Reply reply = Call("GET", "/api/key");
    std::optional<SealedKey> key = SealedKey::FromReply(reply.body);
    EXPECT_TRUE(key) << reply.body;
    return *key;
  }

  // A request with extra headers, from `remote`.
  Reply CallWith(const std::string& method, const std::string& target, const std::string& body,
                 const Headers& extra, const std::string& remote = kLanDevice) {
    Request request;
    request.method = method;
    // A target such as "/a?b=1" becomes path "/a" and query "b=1"; without a question mark the
    // first substr takes the whole target and the query stays empty.
    size_t query = target.find('?');
    request.path = target.substr(0, query);
    if (query != std::string::npos) request.query = target.substr(query + 1);
    request.body = body;
    request.remote_addr = remote;
    request.headers.push_back({"Host", "localhost:8080"});
    // Nothing is added beyond Host and these headers, so a request carries only the proof of
    // identity that its test hands in.
    for (const auto& header : extra) request.headers.push_back(header);
    return Send(request);
  }

  // The code is made over the same method, target and body that are then sent. The channel comes
  // by reference because making a header spends a counter; on a copy, the caller's next request
  // would repeat it.
  Reply OnChannel(DeviceChannel& channel, const std::string& method, const std::string& target,
                  const std::string& body = "", const std::string& remote = kLanDevice) {
    return CallWith(method, target, body,
                    {{"Pelmora-Channel", channel.Header(method, target, body)}}, remote);
  }

  // The channel header goes inside the seal with the method and target, while the outer request is
  // a bare POST with no proof of its own. Refusals before the seal opens show in the outer status,
  // those of the route inside in the inner one.
  SealedReply SendSealed(const std::string& method, const std::string& target,
                         const std::string& body, const std::string& channel = "",
                         const std::string& remote = kLanDevice) {
    SealedReply reply;
    reply.sealed = Key().Seal(method, target, body, channel);
    EXPECT_TRUE(reply.sealed);
    reply.outer = CallWith("POST", "/api/sealed", reply.sealed->body(), {}, remote);
    reply.inner = reply.sealed->Open(reply.outer.body);
    return reply;
  }

  // Signs in sealed and gives the channel the session is bound to.
  DeviceChannel SignInSealed(const std::string& user, const std::string& password,
                             const std::string& remote = kLanDevice) {
    // The channel argument is empty because a sign-in has none yet: the channel comes out of its
    // reply.
    SealedReply reply = SendSealed("POST", "/api/login",
                                   json{{"user", user}, {"password", password}}.dump(), "", remote);
    EXPECT_EQ(reply.outer.status, 200);
    EXPECT_TRUE(reply.inner);
    EXPECT_EQ(reply.inner->status, 200) << reply.inner->body;
    // Names of inner headers are looked up in lower case, unlike those of the outer reply.
    return reply.sealed->ChannelOf(reply.inner->headers["pelmora-channel"]);
  }

  // A 401 may mean a replayed counter or an unknown channel; this code tells which check refused
  // the request.
  static std::string Refusal(const Reply& reply) {
    return std::string(reply.raw.Header("Pelmora-Error"));
  }
};

TEST_F(SealedTest, TheKeyIsTheProgramsOwnAndNeverKept) {
  Reply reply = Call("GET", "/api/key");
  ASSERT_EQ(reply.status, 200);
  // The key lasts for one run of the program, so a stored copy could outlive it, and whatever was
  // sealed to that copy would be answered with key-changed.
  EXPECT_EQ(reply.raw.Header("Cache-Control"), "no-store");
  std::optional<std::string> key = platform::FromBase64Url(reply.value["key"].get<std::string>());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  // The id names the key inside each sealed message; the stale key test below uses a made-up id of
  // this same length.
  EXPECT_EQ(reply.value["id"].get<std::string>().size(), 12u);
  EXPECT_EQ(Call("POST", "/api/key", "{}").status, 405);
}

TEST_F(SealedTest, ASealedSignInBindsTheSessionToItsChannelAndSetsNoCookie) {
  SealedReply reply =
      SendSealed("POST", "/api/login", R"({"user":"profe","password":"clave-del-profe"})");
  ASSERT_EQ(reply.outer.status, 200);
  EXPECT_TRUE(reply.outer.raw.Header("Set-Cookie").empty());
  ASSERT_TRUE(reply.inner);
  EXPECT_EQ(reply.inner->body, "{\"role\":\"admin\"}\n");
  // Looking up a missing header with brackets gives an empty text, so this must hold before a
  // channel is made from it.
  ASSERT_FALSE(reply.inner->headers["pelmora-channel"].empty());
  DeviceChannel channel = reply.sealed->ChannelOf(reply.inner->headers["pelmora-channel"]);

  Reply session = OnChannel(channel, "GET", "/api/session");
  EXPECT_EQ(session.status, 200);
  EXPECT_EQ(session.value["role"], "admin");
  // The channel proves the session from any address: the key is the proof.
  EXPECT_EQ(OnChannel(channel, "GET", "/api/users", "", kOtherDevice).status, 200);
  // Nothing else does: no cookie, no header, no address.
  EXPECT_EQ(Call("GET", "/api/session").status, 401);
}

TEST_F(SealedTest, ARequestSeenOnTheAirAndSentAgainIsRefused) {
  DeviceChannel channel = SignInSealed("profe", kAdminPassword);
  // The header is kept as text so that the same counter and code can be sent again; OnChannel
  // would make a new one each time.
  const std::string header = channel.Header("GET", "/api/users", "");
  EXPECT_EQ(CallWith("GET", "/api/users", "", {{"Pelmora-Channel", header}}).status, 200);
  // The same refusal is expected from the device's own address, another one and this computer: a
  // spent counter is spent for everyone.
  for (const char* remote : {kLanDevice, kOtherDevice, kLoopback}) {
    Reply again = CallWith("GET", "/api/users", "", {{"Pelmora-Channel", header}}, remote);
    EXPECT_EQ(again.status, 401) << remote;
    EXPECT_EQ(Refusal(again), "channel-replayed") << remote;
  }
  // Counters may arrive out of order, each once: the panel asks in parallel.
  const std::string first = channel.Header("GET", "/api/session", "");
  const std::string second = channel.Header("GET", "/api/session", "");
  // The later counter arrives first, and the earlier one must still pass. A check that only
  // accepted rising counters would refuse it and break parallel requests.
  EXPECT_EQ(CallWith("GET", "/api/session", "", {{"Pelmora-Channel", second}}).status, 200);
  EXPECT_EQ(CallWith("GET", "/api/session", "", {{"Pelmora-Channel", first}}).status, 200);
  EXPECT_EQ(CallWith("GET", "/api/session", "", {{"Pelmora-Channel", first}}).status, 401);
  // A counter far behind the newest is refused even when never seen.
  DeviceChannel behind = channel;
  // The copy has the same identity and its own counter, so moving one leaves the other where it
  // was.
  behind.next = 1;
  channel.next += 300;
  // This request has to pass first: it moves the newest accepted counter some 300 ahead, and only
  // then is the counter 1 of the copy too far behind.
  EXPECT_EQ(OnChannel(channel, "GET", "/api/session").status, 200);
  EXPECT_EQ(Refusal(OnChannel(behind, "GET", "/api/session")), "channel-replayed");
}

TEST_F(SealedTest, AChannelCodeThatDoesNotCoverTheRequestProvesNothing) {
  DeviceChannel channel = SignInSealed("profe", kAdminPassword);
  // A code made for one request, carried by another: another path, method,
  // body, or a counter changed by hand.
  const std::string for_users = channel.Header("GET", "/api/users", "");
  const std::string body = R"({"user":"nuevo","password":"x","role":"jurado"})";
  struct Case {
    std::string method, target, body, header;
  };
  std::string forged_counter = for_users;
  // Overwrites the first digit after the first dot, so a counter of 1 would read 9 while the code
  // still covers the old number.
  forged_counter.replace(forged_counter.find('.') + 1, 1, "9");
  // The first three cases each change one thing or more that the code covers, the fourth the
  // counter. The last two are malformed: one has no real parts, the other an id and a counter but
  // no code.
  for (const Case& c : std::vector<Case>{
           {"GET", "/api/audit", "", for_users},
           {"POST", "/api/users", body, for_users},
           {"GET", "/api/users", "{}", for_users},
           {"GET", "/api/users", "", forged_counter},
           {"GET", "/api/users", "", "not.a.header"},
           {"GET", "/api/users", "", channel.id + ".1"},
       }) {
    Reply reply = CallWith(c.method, c.target, c.body, {{"Pelmora-Channel", c.header}});
    EXPECT_EQ(reply.status, 401) << c.method << " " << c.target << " " << c.header;
    // The answer is channel-unknown and not channel-replayed, so the code is checked before the
    // counter counts for anything.
    EXPECT_EQ(Refusal(reply), "channel-unknown") << c.header;
  }
  // None of them used the counter up: the real request still passes.
  EXPECT_EQ(CallWith("GET", "/api/users", "", {{"Pelmora-Channel", for_users}}).status, 200);
  // Still the two accounts of the fixture: the POST case, whose body was a complete new user,
  // created none.
  EXPECT_TRUE(auth_->ListUsers()->size() == 2u);
}

TEST_F(SealedTest, ARecordedSealedSignInSentAgainOpensNothing) {
  SealedReply first =
      SendSealed("POST", "/api/login", R"({"user":"profe","password":"clave-del-profe"})");
  ASSERT_EQ(first.inner->status, 200);
  for (const char* remote : {kLanDevice, kOtherDevice}) {
    // Sends the recorded bytes unchanged. Sealing the sign-in again would make a new message,
    // which is a legitimate second sign-in and no replay.
    Reply again = CallWith("POST", "/api/sealed", first.sealed->body(), {}, remote);
    EXPECT_EQ(again.status, 401) << remote;
    EXPECT_EQ(Refusal(again), "channel-replayed");
    // The refusal travels in the clear, with its code in an outer header, so even the request that
    // opened the first reply finds nothing to open here.
    EXPECT_FALSE(first.sealed->Open(again.body));
  }
  // The device's own channel still stands.
  DeviceChannel channel = first.sealed->ChannelOf(first.inner->headers["pelmora-channel"]);
  EXPECT_EQ(OnChannel(channel, "GET", "/api/session").status, 200);
}

TEST_F(SealedTest, ABoundSessionNeverWorksFromACookieAndEndsWithItsChannel) {
  // Signs in directly on the auth object to get hold of the token of a channel session; a sealed
  // sign-in over the routes hands out a channel instead.
  auth::LoginResult bound = auth_->Login("profe", kAdminPassword, auth::SessionKind::kChannel);
  ASSERT_TRUE(bound.ok);
  Request request;
  request.method = "GET";
  request.path = "/api/session";
  request.remote_addr = kLanDevice;
  // The cookie has the name that ordinary sessions use, so the kind of session is the only reason
  // left for the 401.
  request.headers = {{"Host", "localhost:8080"}, {"Cookie", "sesion=" + bound.token}};
  EXPECT_EQ(Send(request).status, 401);

  DeviceChannel channel = SignInSealed("juan", kAssistantPassword);
  EXPECT_EQ(OnChannel(channel, "POST", "/api/logout", "{}").status, 200);
  Reply after = OnChannel(channel, "GET", "/api/session");
  EXPECT_EQ(after.status, 401);
  // The request has a fresh counter, so the refusal comes from the channel being gone, not from a
  // replay.
  EXPECT_EQ(Refusal(after), "channel-unknown");
}

TEST_F(SealedTest, ABrokenOrForeignSealIsRefusedAndChangesNothing) {
  SetUpElection();
  Open();
  std::optional<SealedRequest> sealed =
      Key().Seal("POST", "/api/vote", BallotBody(Roll()[0], R"({"personero":"p1","repre":""})"));
  ASSERT_TRUE(sealed);
  json outer = json::parse(sealed->body());
  // Each call starts from a copy of the good message, so every changed body has just one wrong
  // field.
  auto with = [&](const std::string& field, const std::string& text) {
    json changed = outer;
    changed[field] = text;
    return changed.dump();
  };
  std::string ct = outer["ct"];
  std::string flipped = ct;
  // Swapping between two valid letters always makes a real change and keeps the text decodable;
  // writing a fixed letter would change nothing whenever it was already there.
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
  // In order: altered ciphertext, ciphertext cut short, an enc value of three bytes, text outside
  // the alphabet, an object without fields, and JSON that is no object.
  for (const std::string& body :
       {with("ct", flipped), with("ct", ct.substr(0, ct.size() - 4)), with("enc", "AAAA"),
        with("ct", "!!"), std::string("{}"), std::string("[1]")}) {
    // Sent from this computer, which is a station by its address, so the seal and not the station
    // guard has to be what stops the ballot.
    Reply reply = Call("POST", "/api/sealed", body, Who::kNobody, kLoopback);
    EXPECT_EQ(reply.status, 400) << body;
    // Every case gets the same text, so the answer does not tell which part of the message failed.
    EXPECT_EQ(reply.error(), "El mensaje sellado no es válido.");
  }
  // Sealed to the key of an earlier run of the program.
  Reply stale = Call("POST", "/api/sealed", with("key", "AAAAAAAAAAAA"), Who::kNobody, kLoopback);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(Refusal(stale), "key-changed");
  std::optional<election::Election> now = store_->Get();
  ASSERT_TRUE(now);
  // The election is open and the ballot inside was complete, so an empty list shows that no case
  // reached the vote.
  EXPECT_TRUE(now->Votes.empty());
}

TEST_F(SealedTest, TheInnerRequestIsAnApiRouteAndGetsNoCookieFromOutside) {
  // A seal inside a seal, the same with its path escaped (%65 is "e"), a page that is no API
  // route, a method the route lacks, and an escape that is not hexadecimal.
  for (const auto& [method, target] :
       std::vector<std::pair<std::string, std::string>>{{"POST", "/api/sealed"},
                                                        {"POST", "/api/seal%65d"},
                                                        {"GET", "/index.html"},
                                                        {"PUT", "/api/session"},
                                                        {"GET", "/api/%zz"}}) {
    std::optional<SealedRequest> sealed = Key().Seal(method, target, "");
    Reply reply = CallWith("POST", "/api/sealed", sealed->body(), {});
    // This is the outer status: the inner request is turned down before any route runs, even for
    // the PUT.
    EXPECT_EQ(reply.status, 400) << method << " " << target;
  }
  std::optional<SealedRequest> sealed = Key().Seal("GET", "/api/users", "");
  Reply reply =
      CallWith("POST", "/api/sealed", sealed->body(), {{"Cookie", "sesion=" + Token(Who::kAdmin)}});
  ASSERT_EQ(reply.status, 200);
  std::optional<InnerReply> inner = sealed->Open(reply.body);
  ASSERT_TRUE(inner);
  // The outer reply is 200 because the seal opened and the answer could be sealed. The inner
  // request is judged by what was sealed with it, so the administrator's cookie beside it counts
  // for nothing.
  EXPECT_EQ(inner->status, 401);
}

// The inner path is read as a request line's is, its escapes decoded: the
// channel's code covers the path as decoded.
TEST_F(SealedTest, TheInnerPathIsDecodedAsARequestLinesIs) {
  DeviceChannel channel = SignInSealed("profe", kAdminPassword);
  // %69 is "i", so both spellings name one path. A check over the escaped text would not match the
  // code made for "/api/session" and would give 401.
  SealedReply reply =
      SendSealed("GET", "/api/sess%69on", "", channel.Header("GET", "/api/session", ""));
  ASSERT_TRUE(reply.inner);
  EXPECT_EQ(reply.inner->status, 200) << reply.inner->body;
  EXPECT_EQ(reply.inner->body, "{\"role\":\"admin\"}\n");
}

// The reply's nonce is drawn before the request is handled: a request whose
// reply could not be sealed did nothing, so the device may send it again.
TEST_F(SealedTest, ARequestWhoseReplyCannotBeSealedDoesNothing) {
  DeviceChannel channel = SignInSealed("profe", kAdminPassword);
  const std::string body = R"({"user":"juan"})";
  // The channel's header is sealed in, so a repeat of these bytes repeats its counter as well.
  std::optional<SealedRequest> sealed =
      Key().Seal("DELETE", "/api/users", body, channel.Header("DELETE", "/api/users", body));
  ASSERT_TRUE(sealed);
  {
    // Randomness fails only until this block ends. The sign-in, the header and the seal are made
    // before it, so the failure can only fall on the program's answer.
    testing_support::BrokenRandomSource broken;
    Reply reply = CallWith("POST", "/api/sealed", sealed->body(), {});
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.error(), auth::ErrRandomFailed.text);
  }
  EXPECT_EQ(auth_->ListUsers()->size(), 2u);
  Reply again = CallWith("POST", "/api/sealed", sealed->body(), {});
  // The same bytes pass now. Had the failed attempt recorded the seal or the counter as seen, this
  // would be a 401 for a replay.
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(sealed->Open(again.body)->status, 200);
  EXPECT_EQ(auth_->ListUsers()->size(), 1u);
}

// A refusal's headers travel inside the seal: the throttle's wait, beside
// the error's code, reaches the device that signed in sealed.
TEST_F(SealedTest, TheInnerReplysRefusalHeadersTravelInsideTheSeal) {
  const std::string wrong = R"({"user":"profe","password":"mala"})";
  for (int i = 0; i < 5; ++i) {
    // Each attempt is sealed anew; the same sealed bytes sent five times would be refused as
    // replays and never reach the sign-in.
    SealedReply reply = SendSealed("POST", "/api/login", wrong);
    ASSERT_TRUE(reply.inner);
    EXPECT_EQ(reply.inner->status, 401) << i;
    // Asks with contains because brackets would add the missing header to the map.
    EXPECT_FALSE(reply.inner->headers.contains("retry-after"));
  }
  // Five wrong passwords are answered as such; the sixth attempt meets the throttle.
  SealedReply throttled = SendSealed("POST", "/api/login", wrong);
  ASSERT_TRUE(throttled.inner);
  EXPECT_EQ(throttled.inner->status, 429);
  EXPECT_EQ(throttled.inner->headers["retry-after"], "60");
  EXPECT_TRUE(throttled.outer.raw.Header("Retry-After").empty());
}

// A booth at kLanHost, enabled by the teacher after it said hello.
class PairedBoothTest : public SealedTest {
 protected:
  // The base comes first because it prepares what the election is stored in, and an election has
  // to exist before it can be opened.
  void SetUp() override {
    SealedTest::SetUp();
    SetUpElection();
    Open();
  }

  // Thirty-two equal bytes in base64url: a different letter stands for a different device, the
  // same letter for the same device asking again.
  static std::string Secret(char fill) { return platform::Base64Url(std::string(32, fill)); }

  SealedReply Hello(const std::string& secret, const std::string& remote = kLanDevice) {
    return SendSealed("POST", "/api/station/pair", json{{"secret", secret}}.dump(), "", remote);
  }

  // Serves a booth that pairs by this very hello and one already paired that asks again. The
  // channel belongs to this hello's sealed request, so it cannot be made from an earlier one.
  DeviceChannel PairedChannel(const std::string& secret) {
    SealedReply hello = Hello(secret);
    EXPECT_EQ(hello.inner->status, 200) << hello.inner->body;
    EXPECT_EQ(hello.inner->body, "{\"paired\":true}\n");
    return hello.sealed->ChannelOf(hello.inner->headers["pelmora-channel"]);
  }

  // A failed ASSERT leaves only this method, and the calling test goes on.
  void Enable() {
    ASSERT_EQ(Call("POST", "/api/stations", json{{"ip", kLanHost}}.dump(), Who::kAdmin).status,
              200);
  }

  // Reads the first entry only, which is enough because these tests never have more than one
  // station enabled.
  json Health() {
    Reply reply = Call("GET", "/api/stations/health", "", Who::kAdmin);
    return reply.value["stations"][0];
  }

  // A null channel gives a ballot that is sealed but carries no proof of the booth. The body is
  // built once because the channel's code and the seal must cover the same text.
  SealedReply SealedVote(DeviceChannel* channel, const election::Student& student) {
    const std::string body = BallotBody(student, R"({"personero":"p1","repre":""})");
    return SendSealed("POST", "/api/vote", body,
                      channel ? channel->Header("POST", "/api/vote", body) : "");
  }
};

TEST_F(PairedBoothTest, TheBoothThatSaidHelloIsPairedWhenEnabledAndAloneVotesThere) {
  // Comes before Enable on purpose: the lone device waiting at the address is the one that gets
  // paired when the station is enabled.
  SealedReply waiting = Hello(Secret('a'));
  ASSERT_TRUE(waiting.inner);
  EXPECT_EQ(waiting.inner->body, "{\"paired\":false}\n");
  Enable();
  EXPECT_EQ(Health()["paired"], true);
  DeviceChannel booth = PairedChannel(Secret('a'));

  // Anything else at the booth's address casts nothing: a plain ballot, a
  // sealed one without the booth's channel, or a give-back.
  const std::string body = BallotBody(Roll()[0], R"({"personero":"p1","repre":""})");
  Reply plain = Call("POST", "/api/vote", body);
  EXPECT_EQ(plain.status, 403);
  EXPECT_EQ(Refusal(plain), "pairing-required");
  // The seal opens, so the 403 is an inner status: sealing alone does not show which device is
  // asking.
  EXPECT_EQ(SealedVote(nullptr, Roll()[0]).inner->status, 403);
  EXPECT_EQ(Call("DELETE", "/api/station/checkin", "{}").status, 403);
  // The booth's own channel, in the open, is no vote either: it must be sealed.
  EXPECT_EQ(CallWith("POST", "/api/vote", body,
                     {{"Pelmora-Channel", booth.Header("POST", "/api/vote", body)}})
                .status,
            403);

  // A give-back needs the booth's channel only, not the seal.
  EXPECT_EQ(OnChannel(booth, "DELETE", "/api/station/checkin", "{}").status, 200);

  SealedReply vote = SealedVote(&booth, Roll()[0]);
  ASSERT_TRUE(vote.inner);
  EXPECT_EQ(vote.inner->status, 200) << vote.inner->body;
  // The same sealed ballot sent again is refused before anything reads it.
  Reply replayed = CallWith("POST", "/api/sealed", vote.sealed->body(), {});
  EXPECT_EQ(replayed.status, 401);
  EXPECT_EQ(Refusal(replayed), "channel-replayed");
  // Only the sealed ballot on the booth's channel was counted; the refused ones before it left the
  // student free to vote.
  EXPECT_EQ(store_->Get()->Votes.size(), 1u);
}

TEST_F(PairedBoothTest, AnotherDeviceIsRefusedUntilTheTeacherPairsAgain) {
  // Nobody has said hello yet, so the station starts unpaired.
  Enable();
  DeviceChannel first = PairedChannel(Secret('a'));  // the first to ask pairs
  // Same address, other secret: the pairing holds for the device and not for its address.
  SealedReply intruder = Hello(Secret('b'));
  ASSERT_TRUE(intruder.inner);
  EXPECT_EQ(intruder.inner->status, 409);
  EXPECT_EQ(intruder.inner->headers["pelmora-error"], "pairing");
  EXPECT_EQ(Health()["otherDevice"], true);

  // "Volver a emparejar": the one device refused since is the new booth.
  ASSERT_EQ(
      Call("POST", "/api/stations/pairing", json{{"ip", kLanHost}}.dump(), Who::kOperator).status,
      200);
  EXPECT_EQ(Health()["otherDevice"], false);
  SealedReply old_vote = SealedVote(&first, Roll()[0]);
  // Pairing again ended the old channel, hence 401 for an unknown channel and not the 403 of a
  // ballot without one.
  EXPECT_EQ(old_vote.inner->status, 401);
  EXPECT_EQ(old_vote.inner->headers["pelmora-error"], "channel-unknown");
  DeviceChannel replacement = PairedChannel(Secret('b'));
  EXPECT_EQ(SealedVote(&replacement, Roll()[0]).inner->status, 200);
}

TEST_F(PairedBoothTest, RemovingAStationEndsItsPairing) {
  Enable();
  DeviceChannel booth = PairedChannel(Secret('a'));
  ASSERT_EQ(Call("DELETE", "/api/stations", json{{"ip", kLanHost}}.dump(), Who::kAdmin).status,
            200);
  Enable();
  EXPECT_EQ(Health()["paired"], false);
  // Enabling the address again does not bring the old pairing back, and a channel header that
  // proves nothing is refused even though the station is unpaired.
  EXPECT_EQ(SealedVote(&booth, Roll()[0]).inner->status, 401);
  // Unpaired, the address votes as any station did before pairing existed,
  // and the next booth to ask pairs it.
  DeviceChannel next = PairedChannel(Secret('c'));
  EXPECT_EQ(SealedVote(&next, Roll()[1]).inner->status, 200);
}

TEST_F(PairedBoothTest, TwoWaitingDevicesLeaveTheStationForTheFirstToAskOnceEnabled) {
  for (char fill : {'a', 'b'}) {
    SealedReply waiting = Hello(Secret(fill));
    ASSERT_TRUE(waiting.inner);
    EXPECT_EQ(waiting.inner->body, "{\"paired\":false}\n");
    EXPECT_FALSE(waiting.inner->headers.contains("pelmora-channel"));
  }
  Enable();
  // With two devices waiting there is no telling which is the booth, so neither is chosen.
  EXPECT_EQ(Health()["paired"], false);
  // The second device to wait wins here, because what counts is who asks first after enabling.
  DeviceChannel booth = PairedChannel(Secret('b'));
  EXPECT_EQ(Health()["paired"], true);
  EXPECT_EQ(Hello(Secret('a')).inner->status, 409);
  EXPECT_EQ(SealedVote(&booth, Roll()[0]).inner->status, 200);
}

// This computer is a station by its address: any secret gets a channel,
// and nothing is written for it; its channel counts from this computer only.
TEST_F(PairedBoothTest, ThisComputersBoothNeedsNoPairingAndItsChannelStaysHere) {
  // Filled by each turn of the loop; the channel of the last hello is the one tried below.
  std::optional<DeviceChannel> here;
  for (char fill : {'a', 'b'}) {
    SealedReply hello = Hello(Secret(fill), kLoopback);
    ASSERT_TRUE(hello.inner);
    EXPECT_EQ(hello.inner->body, "{\"paired\":true}\n");
    ASSERT_FALSE(hello.inner->headers["pelmora-channel"].empty());
    here = hello.sealed->ChannelOf(hello.inner->headers["pelmora-channel"]);
  }
  EXPECT_TRUE(store_->ListStations().empty());
  // The channel is fresh and its code correct, so only the LAN address can be the cause of the
  // refusal.
  Reply elsewhere = OnChannel(*here, "GET", "/api/station", "", kLanDevice);
  EXPECT_EQ(elsewhere.status, 401);
  EXPECT_EQ(Refusal(elsewhere), "channel-unknown");
}

TEST_F(PairedBoothTest, PairingTravelsSealedOnly) {
  Reply plain = Call("POST", "/api/station/pair", json{{"secret", Secret('a')}}.dump());
  EXPECT_EQ(plain.status, 400);
  EXPECT_EQ(plain.error(), "El emparejamiento debe ir sellado.");
  // A text that is too short, one that decodes well but to 16 bytes where the booths above use 32,
  // and an empty one.
  for (const std::string& secret :
       {std::string("corto"), platform::Base64Url("16 bytes only..."), std::string("")}) {
    SealedReply reply = SendSealed("POST", "/api/station/pair", json{{"secret", secret}}.dump());
    EXPECT_EQ(reply.inner->status, 400) << secret;
  }
}

}  // namespace
}  // namespace pelmora::api::testing
