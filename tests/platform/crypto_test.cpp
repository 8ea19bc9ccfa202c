/*
 * Checks hashing, key derivation, random bytes, comparison and hexadecimal text from platform.h.
 * Digests and keys are compared as the text that Hex makes of them, so a change in Hex also breaks
 * those tests; the tests at the end check Hex and FromHex on their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

TEST(Sha256Test, MatchesKnownDigests) {
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Pbkdf2Test, MatchesRfc7914Vectors) {
  struct Case {
    std::string secret, salt;
    int iterations;
    std::string key;
  };
  for (const Case& c : {Case{"passwd", "salt", 1,
                             "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                             "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
                        Case{"Password", "NaCl", 80000,
                             "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                             "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"}}) {
    // A key of 64 bytes takes two blocks of 32 from SHA-256, so the joining of blocks is checked
    // as well.
    auto key = Pbkdf2HmacSha256(c.secret, {c.salt.begin(), c.salt.end()}, c.iterations, 64);
    EXPECT_EQ(Hex(key), c.key) << c.secret;
  }
}

TEST(RandomBytesTest, FillsTheBufferWithFreshBytes) {
  // Both buffers start as zeros, so a call that reported success without writing would leave them
  // equal. Two random draws of 32 bytes coincide with a chance of 1 in 2^256.
  std::array<uint8_t, 32> first{}, second{};
  ASSERT_TRUE(RandomBytes(first.data(), first.size()));
  ASSERT_TRUE(RandomBytes(second.data(), second.size()));
  EXPECT_NE(first, second);
}

// A shared beginning is not enough, whichever side is the shorter one, and two empty texts are
// equal.
TEST(ConstantTimeEqualTest, NeedsEqualLengthsAndEqualBytes) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  for (const Case& c : std::vector<Case>{{"", "", true},
                                         {"abc", "abc", true},
                                         {"abc", "abd", false},
                                         {"abc", "ab", false},
                                         {"ab", "abc", false},
                                         {"abc", "ABC", false}}) {
    EXPECT_EQ(ConstantTimeEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(HexTest, WritesLowerCaseHighHalfFirst) {
  const std::vector<uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(Hex(bytes), "000fa5ff");
  EXPECT_EQ(Hex(std::vector<uint8_t>{}), "");
}

TEST(HexTest, ReadsBackWhatItWrites) {
  std::array<uint8_t, 256> all{};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  auto decoded = FromHex(Hex(all));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(std::equal(all.begin(), all.end(), decoded->begin(), decoded->end()));
  // Upper-case digits are read too, although Hex writes lower case.
  EXPECT_EQ(FromHex("A5fF"), (std::vector<uint8_t>{0xa5, 0xff}));
}

// An odd number of digits, a foreign character, a space at either end or a sign is refused. Empty
// text is valid and gives zero bytes, which the optional keeps apart from a failure.
TEST(HexTest, RejectsTextThatIsNotHexadecimal) {
  for (const char* bad : {"a", "abc", "zz", "0g", " 00", "00 ", "-1"}) {
    EXPECT_FALSE(FromHex(bad).has_value()) << bad;
  }
  EXPECT_EQ(FromHex(""), std::vector<uint8_t>{});
}

}  // namespace
}  // namespace pelmora::platform
