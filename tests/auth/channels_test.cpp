/*
 * Exercises the signed channels that tie a request to the session or station that opened them. A
 * test opens a channel with a key and an owner, signs a header over id, counter, method, target
 * and body, and hands it to Verify, which answers proven, replayed or unknown. The remaining tests
 * cover what ends a channel: replacement by the same session, the capacity, the limit per station
 * and the closing calls. Counters are state kept per channel, so the order of the Verify calls
 * within a test matters.
 */
#include "auth/channels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace pelmora::auth {
namespace {

using Verdict = Channels::Verdict;

constexpr std::string_view kMethod = "POST";
constexpr std::string_view kTarget = "/api/vote";
constexpr std::string_view kBody = R"({"ballot":[]})";

// Fills the key with seed, seed + 1 and so on, so KeyOf(1) holds 1 to 32 and KeyOf(2) holds 2 to
// 33: different seeds give different keys.
std::array<uint8_t, 32> KeyOf(uint8_t seed) {
  std::array<uint8_t, 32> key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i);
  return key;
}

// An owner is either a session, with just the token set, or a station, with address and verifier
// set and the token empty.
ChannelOwner Session(std::string token) { return {std::move(token), "", ""}; }
ChannelOwner Station(std::string address, std::string verifier) {
  return {"", std::move(address), std::move(verifier)};
}

// A header signed over any counter text, even one that no client writes.
std::string SignedWithCounterText(std::string_view id, const std::array<uint8_t, 32>& key,
                                  std::string_view counter) {
  // Builds the message by hand in the layout that HasTheWireForm pins, because ChannelHeaderValue
  // takes the counter as a number and so cannot produce texts such as 07 or +7.
  std::string message = "pelmora channel v1\n";
  message.append(id).append("\n").append(counter).append("\n").append(kMethod).append("\n");
  message.append(kTarget).append("\n").append(
      platform::Base64Url(platform::BytesView(platform::Sha256(kBody))));
  auto mac = platform::HmacSha256(platform::BytesView(key), message);
  std::string value(id);
  value.append(".").append(counter).append(".");
  // Only the first 16 of the HMAC's 32 bytes travel in the header, which makes 22 characters of
  // unpadded base64url.
  return value + platform::Base64Url(platform::BytesView(mac).substr(0, 16));
}

// Computed apart from this code (Python's hmac and hashlib), so that the
// booth's and the panel's TypeScript can be held to the same bytes.
TEST(ChannelMessageTest, HasTheWireForm) {
  std::array<uint8_t, 32> key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  // The id is fixed here, since one drawn by Open would differ on each run and no literal could
  // match it. The target is signed with its query string, and the message ends with the body's
  // digest, without a newline after it.
  const std::string id = "oKGio6SlpqeoqaqrrK2urw";
  EXPECT_EQ(ChannelMessage(id, 42, "POST", "/api/vote?x=1", kBody),
            "pelmora channel v1\noKGio6SlpqeoqaqrrK2urw\n42\nPOST\n/api/vote?x=1\n"
            "zkTP-1mxTkFaDFBqJls46-vqSOxe10HcTFAokEMz8xo");
  EXPECT_EQ(ChannelHeaderValue(id, key, 42, "POST", "/api/vote?x=1", kBody),
            "oKGio6SlpqeoqaqrrK2urw.42.sXU-lJ3lwUB9-a9VqJ5d3g");
}

// The verdict on the request a device with the key of `seed` makes on
// channel `id` with `counter`.
Verdict VerifyAt(Channels& channels, const std::string& id, uint64_t counter, uint8_t seed = 1) {
  // Signing and checking use the same method, target and body, so the verdict depends on the id,
  // the counter and the key alone.
  return channels
      .Verify(ChannelHeaderValue(id, KeyOf(seed), counter, kMethod, kTarget, kBody), kMethod,
              kTarget, kBody)
      .verdict;
}

class ChannelsTest : public ::testing::Test {
 protected:
  std::string OpenSession(Channels& channels, const std::string& token, uint8_t seed = 1) {
    std::optional<std::string> id = channels.Open(KeyOf(seed), Session(token));
    // A function that returns a value cannot use ASSERT_TRUE, so a refused Open is recorded here
    // and the empty id returned, which no later Verify accepts.
    EXPECT_TRUE(id.has_value());
    return id.value_or("");
  }

  // GoogleTest builds a new fixture for each test, so no channel outlives the test that opened it.
  Channels channels_;
};

TEST_F(ChannelsTest, IdsAre16RandomBytesInBase64Url) {
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    // Each round needs its own token, because a second Open for one session would end the channel
    // before it. Sixteen bytes are 128 bits, which take 22 characters at 6 bits each.
    std::string id = OpenSession(channels_, "token" + std::to_string(i));
    EXPECT_EQ(id.size(), 22u);
    EXPECT_EQ(platform::FromBase64Url(id).value_or("").size(), 16u) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 20u);
}

TEST_F(ChannelsTest, AProvenRequestNamesItsChannelAndOwner) {
  std::string id = OpenSession(channels_, "token");
  Channels::Check check = channels_.Verify(
      ChannelHeaderValue(id, KeyOf(1), 1, kMethod, kTarget, kBody), kMethod, kTarget, kBody);
  EXPECT_EQ(check.verdict, Verdict::kProven);
  EXPECT_EQ(check.id, id);
  EXPECT_EQ(check.owner, Session("token"));
}

// The anti-replay window, step by step on one channel.
TEST_F(ChannelsTest, EachCounterPassesOnceWithinTheWindow) {
  std::string id = OpenSession(channels_, "token");
  // The largest counter is 2^53 - 1, the last integer up to which a JavaScript number holds each
  // one exactly.
  constexpr uint64_t kMax = (uint64_t{1} << 53) - 1;
  struct Step {
    uint64_t counter;
    Verdict verdict;
    const char* why;
  };
  // The steps build on each other and must stay in this order. The window holds the highest proven
  // counter and the 255 below it: after 300 it reaches down to 45, so 44 is refused although it
  // was never seen. Proving 556 moves the lower end to 301, which still passes because it was not
  // used, while 300 has dropped out. A counter below the window is reported as replayed, not as
  // unknown.
  for (const Step& step : std::vector<Step>{
           {1, Verdict::kProven, "a fresh counter"},
           {1, Verdict::kReplayed, "the same again"},
           {5, Verdict::kProven, "ahead, leaving a gap"},
           {3, Verdict::kProven, "late, within the window"},
           {2, Verdict::kProven, "later still"},
           {3, Verdict::kReplayed, "a late one again"},
           {4, Verdict::kProven, "the last of the gap"},
           {5, Verdict::kReplayed, "the highest again"},
           {300, Verdict::kProven, "far ahead"},
           {45, Verdict::kProven, "255 below the highest"},
           {44, Verdict::kReplayed, "256 below the highest"},
           {6, Verdict::kReplayed, "never seen, but long gone"},
           {299, Verdict::kProven, "just below the highest"},
           {300 + 256, Verdict::kProven, "a jump of a whole window"},
           {301, Verdict::kProven, "never seen, still in the window"},
           {300, Verdict::kReplayed, "seen, and now out of the window"},
           {kMax, Verdict::kProven, "the largest counter"},
           {kMax, Verdict::kReplayed, "the largest counter again"},
           {kMax - 255, Verdict::kProven, "255 below the largest"},
       }) {
    EXPECT_EQ(VerifyAt(channels_, id, step.counter), step.verdict) << step.why;
  }
}

// Nothing that fails the code, or is not a well-formed header, touches the
// window: the genuine request with the same counter passes afterwards.
TEST_F(ChannelsTest, ForgedOrMalformedHeadersAreUnknownAndMarkNothing) {
  std::string id = OpenSession(channels_, "token");
  const std::string genuine = ChannelHeaderValue(id, KeyOf(1), 7, kMethod, kTarget, kBody);
  const std::string code = genuine.substr(genuine.rfind('.') + 1);
  std::string flipped = genuine;
  // The last of the 22 characters carries 2 bits of the code and 4 unused ones. When it is A,
  // changing it to B touches unused bits only, so a lenient decoder would see the same 16 bytes;
  // this header must be refused even then.
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  // This channel has its own key and stays open, so its id in front of the genuine counter and
  // code names a live channel and fails on the code.
  std::string other_channel = OpenSession(channels_, "other", 2);
  struct Case {
    const char* what;
    std::string header;
    // The defaults are what the genuine header was signed for, so a row names just the part it
    // alters.
    std::string_view method = kMethod, target = kTarget, body = kBody;
  };
  // The rows with odd counter texts carry a correct code for that very text, so it is the form of
  // the counter that gets them refused. Accepting 07 beside 7 would give one number two spellings.
  // 9007199254740992 is one more than the largest counter allowed. In the last rows the code has
  // the wrong length or a character outside the base64url alphabet.
  for (const Case& c : std::vector<Case>{
           {"a wrong code", flipped},
           {"another key's code", ChannelHeaderValue(id, KeyOf(2), 7, kMethod, kTarget, kBody)},
           {"another channel's code", other_channel + genuine.substr(genuine.find('.'))},
           {"another method", genuine, "GET"},
           {"another target", genuine, kMethod, "/api/vote?x"},
           {"another body", genuine, kMethod, kTarget, R"({"ballot":[1]})"},
           {"an unknown id", "AAAAAAAAAAAAAAAAAAAAAA" + genuine.substr(genuine.find('.'))},
           {"a leading zero", SignedWithCounterText(id, KeyOf(1), "07")},
           {"counter 0", SignedWithCounterText(id, KeyOf(1), "0")},
           {"counter 2^53", SignedWithCounterText(id, KeyOf(1), "9007199254740992")},
           {"a 17-digit counter", SignedWithCounterText(id, KeyOf(1), "10000000000000007")},
           {"a sign", SignedWithCounterText(id, KeyOf(1), "+7")},
           {"a negative counter", SignedWithCounterText(id, KeyOf(1), "-7")},
           {"a space", SignedWithCounterText(id, KeyOf(1), " 7")},
           {"no counter", SignedWithCounterText(id, KeyOf(1), "")},
           {"no code", id + ".7."},
           {"no code part", id + ".7"},
           {"only the id", id},
           {"nothing", ""},
           {"dots only", ".."},
           {"no id", ".7." + code},
           {"a fourth part", genuine + ".x"},
           {"a padded code", genuine + "=="},
           {"a short code", genuine.substr(0, genuine.size() - 1)},
           {"a long code", id + ".7." + platform::Base64Url(std::string(17, 'x'))},
           {"the standard alphabet", id + ".7." + std::string(21, 'A') + "+"},
       }) {
    EXPECT_EQ(channels_.Verify(c.header, c.method, c.target, c.body).verdict, Verdict::kUnknown)
        << c.what;
  }
  // Counter 7 is still unused after all the rows above, which shows that none of them marked it.
  EXPECT_EQ(channels_.Verify(genuine, kMethod, kTarget, kBody).verdict, Verdict::kProven);
}

TEST_F(ChannelsTest, ASessionHasOneChannelAndANewOneReplacesIt) {
  std::string first = OpenSession(channels_, "token");
  std::string second = OpenSession(channels_, "token", 2);
  std::string other = OpenSession(channels_, "other", 3);
  // The replaced channel answers unknown even to a request signed with its own key; the other
  // session's channel is not affected.
  EXPECT_EQ(VerifyAt(channels_, first, 1), Verdict::kUnknown);
  EXPECT_EQ(VerifyAt(channels_, second, 1, 2), Verdict::kProven);
  EXPECT_EQ(VerifyAt(channels_, other, 1, 3), Verdict::kProven);
}

TEST(ChannelsLimitsTest, PastTheCapacityTheLeastRecentlyUsedEnds) {
  Channels channels({.capacity = 3, .per_station = 4});
  auto open = [&](const std::string& token) {
    return channels.Open(KeyOf(1), Session(token)).value_or("");
  };
  auto verify = [&](const std::string& id, uint64_t counter) {
    return VerifyAt(channels, id, counter);
  };
  // Opening counts as use, so the order from least to most recent is a, b, c. Proving a request on
  // a makes it b, c, a, and opening d then ends b.
  std::string a = open("a"), b = open("b"), c = open("c");
  ASSERT_EQ(verify(a, 1), Verdict::kProven);  // a is now used more recently than b
  std::string d = open("d");
  EXPECT_EQ(verify(b, 1), Verdict::kUnknown);
  EXPECT_EQ(verify(a, 2), Verdict::kProven);
  EXPECT_EQ(verify(c, 1), Verdict::kProven);
  EXPECT_EQ(verify(d, 1), Verdict::kProven);
  // A replayed or forged request is no use: it keeps nothing alive.
  EXPECT_EQ(verify(a, 2), Verdict::kReplayed);
  // The three proven requests left the order a, c, d, and the replay of a's counter 2 did not move
  // a to the back. Opening e therefore ends a.
  std::string e = open("e");
  EXPECT_EQ(verify(a, 3), Verdict::kUnknown);
  EXPECT_EQ(verify(e, 1), Verdict::kProven);
}

// A booth's reloads each open a channel; past per_station the oldest opened
// ends, however recently it was used. Another verifier at the same address
// (a device that proved another secret) is another owner.
TEST(ChannelsLimitsTest, ABoothKeepsItsLatestChannelsOnly) {
  Channels channels({.capacity = 100, .per_station = 2});
  auto open = [&](const std::string& verifier) {
    return channels.Open(KeyOf(1), Station("10.0.0.5", verifier)).value_or("");
  };
  auto verify = [&](const std::string& id, uint64_t counter) {
    return VerifyAt(channels, id, counter);
  };
  std::string first = open("v"), second = open("v");
  std::string other = open("w");
  ASSERT_EQ(verify(first, 1), Verdict::kProven);
  // Verifier v already has two channels, so this third one ends the first, although it was used a
  // moment ago. The channel of w does not count towards v's limit, so second survives.
  std::string third = open("v");
  EXPECT_EQ(verify(first, 2), Verdict::kUnknown);
  EXPECT_EQ(verify(second, 1), Verdict::kProven);
  EXPECT_EQ(verify(third, 1), Verdict::kProven);
  EXPECT_EQ(verify(other, 1), Verdict::kProven);
}

// A booth always keeps the channel it just opened, whatever the limit says.
TEST(ChannelsLimitsTest, ABoothKeepsItsNewestChannelUnderALimitOfNone) {
  Channels channels({.capacity = 100, .per_station = 0});
  std::string first = channels.Open(KeyOf(1), Station("10.0.0.5", "v")).value_or("");
  // With a limit of 0 the older channel ends and the new one stays, the same result that a limit
  // of 1 would give.
  std::string second = channels.Open(KeyOf(1), Station("10.0.0.5", "v")).value_or("");
  EXPECT_EQ(VerifyAt(channels, first, 1), Verdict::kUnknown);
  EXPECT_EQ(VerifyAt(channels, second, 1), Verdict::kProven);
}

TEST_F(ChannelsTest, ClosedChannelsAreUnknown) {
  std::string session = OpenSession(channels_, "token");
  std::string kept = OpenSession(channels_, "kept", 2);
  std::string one = channels_.Open(KeyOf(3), Station("10.0.0.5", "v")).value_or("");
  std::string reloaded = channels_.Open(KeyOf(3), Station("10.0.0.5", "v")).value_or("");
  std::string other_device = channels_.Open(KeyOf(3), Station("10.0.0.5", "w")).value_or("");
  // Same verifier as above but another address, so closing the first address must leave this
  // channel open.
  std::string next_booth = channels_.Open(KeyOf(3), Station("10.0.0.6", "v")).value_or("");
  std::string by_id = OpenSession(channels_, "by id", 4);

  channels_.CloseSession("token");
  // Ends the channels of both verifiers at this address, including the two that v opened one after
  // the other.
  channels_.CloseStation("10.0.0.5");
  channels_.Close(by_id);
  channels_.Close("no such id");
  // Empty arguments must match nothing. A station's channel has an empty token and a session's an
  // empty address, so a plain comparison here would end next_booth, and the one below would end
  // kept; both are verified at the end.
  channels_.CloseSession("");
  channels_.CloseStation("");
  EXPECT_EQ(VerifyAt(channels_, session, 1), Verdict::kUnknown);
  EXPECT_EQ(VerifyAt(channels_, by_id, 1, 4), Verdict::kUnknown);
  for (const std::string& id : {one, reloaded, other_device}) {
    EXPECT_EQ(VerifyAt(channels_, id, 1, 3), Verdict::kUnknown);
    EXPECT_EQ(channels_.Peek(ChannelHeaderValue(id, KeyOf(3), 1, kMethod, kTarget, kBody)),
              std::nullopt);
  }
  EXPECT_EQ(VerifyAt(channels_, kept, 1, 2), Verdict::kProven);
  EXPECT_EQ(VerifyAt(channels_, next_booth, 1, 3), Verdict::kProven);
}

// Peek names the owner before the body is in, whatever the code, and marks
// nothing: the request itself passes afterwards.
TEST_F(ChannelsTest, PeekNamesTheOwnerAndMarksNothing) {
  std::string id = OpenSession(channels_, "token");
  std::string header = ChannelHeaderValue(id, KeyOf(1), 1, kMethod, kTarget, kBody);
  EXPECT_EQ(channels_.Peek(header), Session("token"));
  // A header signed with the wrong key still yields the owner, so Peek's answer is no proof of who
  // sent the request; that takes Verify.
  EXPECT_EQ(channels_.Peek(ChannelHeaderValue(id, KeyOf(9), 1, kMethod, kTarget, kBody)),
            Session("token"));
  EXPECT_EQ(VerifyAt(channels_, id, 1), Verdict::kProven);
  // Peek still needs a well-formed header and a known id: a counter written as 01 gives no owner.
  for (const std::string& bad :
       {std::string(""), id, id + ".01." + header.substr(header.rfind('.') + 1),
        "AAAAAAAAAAAAAAAAAAAAAA" + header.substr(header.find('.'))}) {
    EXPECT_EQ(channels_.Peek(bad), std::nullopt) << bad;
  }
}

TEST_F(ChannelsTest, OpenRefusesAnOwnerThatIsNotExactlyOneKind) {
  // Refused are an owner with nothing set, one with both a token and station fields, and a station
  // that lacks its verifier or its address.
  for (const ChannelOwner& owner : {ChannelOwner{}, ChannelOwner{"token", "10.0.0.5", "v"},
                                    ChannelOwner{"token", "10.0.0.5", ""},
                                    ChannelOwner{"", "10.0.0.5", ""}, ChannelOwner{"", "", "v"}}) {
    EXPECT_EQ(channels_.Open(KeyOf(1), owner), std::nullopt)
        << owner.session_token << "|" << owner.station_address << "|" << owner.station_verifier;
  }
}

// Requests of one device arrive on several connections at once: whatever
// the interleaving, every counter passes exactly once.
TEST_F(ChannelsTest, ConcurrentRequestsPassEachCounterOnce) {
  std::string id = OpenSession(channels_, "token");
  constexpr uint64_t kCounters = 200;
  std::vector<std::string> headers;
  for (uint64_t counter = 1; counter <= kCounters; ++counter) {
    headers.push_back(ChannelHeaderValue(id, KeyOf(1), counter, kMethod, kTarget, kBody));
  }
  // The threads only count, and the comparison waits until they are joined. Four threads send the
  // same 200 headers, so of 800 requests exactly 200 may be proven. A check and a mark that were
  // not one step would let two threads prove the same counter and push the total above 200.
  std::atomic<int> proven{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (const std::string& header : headers) {
        if (channels_.Verify(header, kMethod, kTarget, kBody).verdict == Verdict::kProven) {
          ++proven;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(proven.load(), static_cast<int>(kCounters));
}

}  // namespace
}  // namespace pelmora::auth
