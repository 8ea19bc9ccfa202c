// The sealing primitives against their published vectors, on every platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

// Malformed hex records a failure that names the text and then gives an empty string, so the
// caller runs on. The check is EXPECT because gtest's ASSERT macros return without a value and do
// not compile in a function that returns one.
std::string Bytes(std::string_view hex) {
  auto bytes = FromHex(hex);
  EXPECT_TRUE(bytes.has_value()) << hex;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A vector of the wrong length fails the size check but still gives an array: `out` starts zeroed,
// so a short input leaves zeros at its end. With N = 32 and 31 decoded bytes, out[31] stays 0.
template <size_t N>
std::array<uint8_t, N> Array(std::string_view hex) {
  std::array<uint8_t, N> out{};
  std::string bytes = Bytes(hex);
  EXPECT_EQ(bytes.size(), N) << hex;
  // The smaller of the two sizes bounds the copy, so a long input cannot write past `out` and a
  // short one is not read past its end.
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), out.begin());
  return out;
}

// RFC 7748 section 5.2: the scalar multiplication itself, the second vector
// with the top bit of u set (which X25519 must ignore).
TEST(X25519Test, MatchesTheScalarMultiplicationVectors) {
  struct Case {
    const char *scalar, *u, *result;
  };
  // Numbers are little-endian, so the top bit of u sits in its last byte: 0x93 in the second case,
  // which counts as 0x13. The scalars are passed as published, before clamping: the first begins
  // with 0xa5, whose low three bits X25519 clears, so the results match only if X25519Shared
  // clamps for itself.
  for (const Case& c : {Case{"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
                             "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
                             "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
                        Case{"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
                             "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
                             "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"}}) {
    auto shared = X25519Shared(Array<32>(c.scalar), Array<32>(c.u));
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(shared.has_value()) << c.scalar;
    EXPECT_EQ(Hex(*shared), c.result);
  }
}

// RFC 7748 section 5.2, iterated: k and u start as the base point 9; each
// step takes k' = X25519(k, u), u' = k.
TEST(X25519Test, MatchesTheIteratedVector) {
  // Only the first byte is given and the rest are zero, which is the number 9 in little-endian
  // order.
  X25519Key k{9}, u{9};
  for (int i = 1; i <= 1000; ++i) {
    auto next = X25519Shared(k, u);
    ASSERT_TRUE(next.has_value()) << i;
    // `u` must take the old `k` before `k` is overwritten. With these two lines swapped, both
    // would hold the new value and the chain would leave the published one from the second step
    // on.
    u = k;
    k = *next;
    // The published value after one step separates the two kinds of failure: a mismatch here lies
    // in a single multiplication, while one seen only after 1000 steps lies in the chaining or in
    // operands that the first step does not reach.
    if (i == 1) {
      EXPECT_EQ(Hex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    }
  }
  EXPECT_EQ(Hex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// RFC 7748 section 6.1: both sides reach the same secret.
TEST(X25519Test, MatchesTheDiffieHellmanExample) {
  // These are the two private keys. Each public key is derived from its own private key and
  // checked first, so a wrong derivation shows up there and not only as a wrong secret below.
  auto alice = Array<32>("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
  auto bob = Array<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  EXPECT_EQ(Hex(X25519Public(alice)),
            "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(Hex(X25519Public(bob)),
            "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
  auto from_alice = X25519Shared(alice, X25519Public(bob));
  auto from_bob = X25519Shared(bob, X25519Public(alice));
  ASSERT_TRUE(from_alice && from_bob);
  // Both results are compared with the published secret and not just with each other, since two
  // sides that make the same mistake would still agree.
  EXPECT_EQ(Hex(*from_alice), shared);
  EXPECT_EQ(Hex(*from_bob), shared);
}

// A peer key of small order makes the shared secret all zeros whatever our
// secret: such a key is refused, never used.
TEST(X25519Test, RefusesLowOrderPeerKeys) {
  auto secret = Array<32>("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
  // A clamped scalar is a multiple of 8, so it sends any point whose order divides 8 to the
  // neutral element, which X25519 encodes as zeros. The first two entries are u = 0 and u = 1, in
  // little-endian order.
  for (const char* point : {
           "0000000000000000000000000000000000000000000000000000000000000000",
           "0100000000000000000000000000000000000000000000000000000000000000",
           "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
           "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",
           "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       }) {
    EXPECT_FALSE(X25519Shared(secret, Array<32>(point)).has_value()) << point;
  }
}

// RFC 8439 section 2.8.2.
class ChaCha20Poly1305Test : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so these values are decoded afresh each time.
  // They are const: a test that wants a changed key, nonce or text has to alter a copy.
  const std::array<uint8_t, 32> key_ =
      Array<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const std::array<uint8_t, 12> nonce_ = Array<12>("070000004041424344454647");
  const std::string aad_ = Bytes("50515253c0c1c2c3c4c5c6c7");
  const std::string plaintext_ =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.";
  // The ciphertext comes first, as long as the plaintext (114 bytes), and the 16-byte tag follows
  // as the last row, 130 bytes in all. The tests below rely on this layout when they cut or flip
  // bytes by position.
  const std::string sealed_ = Bytes(
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69"
      "da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad67594"
      "5585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116"
      "1ae10b594f09e26a7e902ecbd0600691");
};

TEST_F(ChaCha20Poly1305Test, MatchesTheAeadVectorAndOpensItBack) {
  std::vector<uint8_t> sealed = ChaCha20Poly1305Seal(key_, nonce_, aad_, plaintext_);
  EXPECT_EQ(std::string(sealed.begin(), sealed.end()), sealed_);
  // Open gives an optional, and an empty one equals no string, so this fails on a refusal as well
  // as on wrong text.
  EXPECT_EQ(ChaCha20Poly1305Open(key_, nonce_, aad_, sealed_), plaintext_);
  // Nothing to seal still gives a tag, which opens to nothing.
  std::vector<uint8_t> empty = ChaCha20Poly1305Seal(key_, nonce_, "", "");
  EXPECT_EQ(empty.size(), 16u);
  // The expected value is a present but empty string. A refusal would be nullopt, which does not
  // equal "", so the two outcomes cannot be confused.
  EXPECT_EQ(ChaCha20Poly1305Open(key_, nonce_, "", std::string(empty.begin(), empty.end())), "");
}

TEST_F(ChaCha20Poly1305Test, OpensNothingThatWasChanged) {
  // Flips the lowest bit of one byte in a copy of `sealed_`. `at` must be below its size, 130:
  // index 0 falls in the ciphertext and index 129 is the last byte of the tag.
  auto flipped = [this](size_t at) {
    std::string text = sealed_;
    text[at] = static_cast<char>(text[at] ^ 0x01);
    return text;
  };
  auto other_key = key_;
  other_key[0] ^= 0x01;
  auto other_nonce = nonce_;
  other_nonce[11] ^= 0x01;
  struct Case {
    const char* what;
    std::array<uint8_t, 32> key;
    std::array<uint8_t, 12> nonce;
    std::string aad, sealed;
  };
  // Each row departs in one respect from the inputs that the test above opens, so a refusal can be
  // blamed on that one change. The tag alone is long enough to hold a tag but lacks the ciphertext
  // it covers. The 15-byte and empty rows are shorter than a tag, where an unchecked unsigned
  // `size - 16` would wrap round to a huge length.
  for (const Case& c : std::vector<Case>{
           {"a ciphertext byte", key_, nonce_, aad_, flipped(0)},
           {"a tag byte", key_, nonce_, aad_, flipped(sealed_.size() - 1)},
           {"the associated data", key_, nonce_, aad_ + "x", sealed_},
           {"no associated data", key_, nonce_, "", sealed_},
           {"the key", other_key, nonce_, aad_, sealed_},
           {"the nonce", key_, other_nonce, aad_, sealed_},
           {"one byte cut", key_, nonce_, aad_, sealed_.substr(0, sealed_.size() - 1)},
           {"the tag alone", key_, nonce_, aad_, sealed_.substr(sealed_.size() - 16)},
           {"shorter than a tag", key_, nonce_, aad_, sealed_.substr(0, 15)},
           {"empty", key_, nonce_, aad_, ""},
       }) {
    EXPECT_EQ(ChaCha20Poly1305Open(c.key, c.nonce, c.aad, c.sealed), std::nullopt) << c.what;
  }
}

// RFC 4231, test cases 1 to 7 (case 5 truncated to 128 bits, as published;
// cases 6 and 7 have a key longer than the hash's block).
TEST(HmacSha256Test, MatchesTheRfc4231Vectors) {
  struct Case {
    std::string key, data, mac;
  };
  // SHA-256 works on 64-byte blocks, so HMAC first hashes this 131-byte key down to 32 bytes.
  const std::string long_key(131, '\xaa');
  for (const Case& c : std::vector<Case>{
           {std::string(20, '\x0b'), "Hi There",
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
           {"Jefe", "what do ya want for nothing?",
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
           {std::string(20, '\xaa'), std::string(50, '\xdd'),
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
           {Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
            "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
           {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
           {long_key, "Test Using Larger Than Block-Size Key - Hash Key First",
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
           {long_key,
            "This is a test using a larger than block-size key and a larger than block-size "
            "data. The key needs to be hashed before being used by the HMAC algorithm.",
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
       }) {
    // The comparison covers as many hex digits as the case gives: all 64 for a full MAC, and 32
    // (16 bytes, 128 bits) for the truncated case.
    EXPECT_EQ(Hex(HmacSha256(c.key, c.data)).substr(0, c.mac.size()), c.mac) << c.data;
  }
}

// RFC 4648 section 10, in the URL alphabet without padding.
TEST(Base64UrlTest, MatchesTheRfc4648Vectors) {
  struct Case {
    std::string bytes, text;
  };
  // One, two and three bytes give two, three and four digits. The last two rows reach the digits
  // that differ from standard Base64: FB FF splits into 111110, 111111 and 1111 padded with 00,
  // that is 62, 63 and 60, written "-", "_" and "8".
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"f", "Zg"},
                                         {"fo", "Zm8"},
                                         {"foo", "Zm9v"},
                                         {"foob", "Zm9vYg"},
                                         {"fooba", "Zm9vYmE"},
                                         {"foobar", "Zm9vYmFy"},
                                         {"\xfb\xff", "-_8"},
                                         {"\xff\xff\xfe", "___-"}}) {
    EXPECT_EQ(Base64Url(c.bytes), c.text) << c.text;
    EXPECT_EQ(FromBase64Url(c.text), c.bytes) << c.text;
  }
}

TEST(Base64UrlTest, ReadsBackEveryByteAtEveryLength) {
  std::string all;
  // The bytes run from 255 down to 0, so even the short prefixes hold bytes that are negative as
  // signed char, and the full length ends in a zero byte.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(255 - i));
  for (size_t length = 0; length <= all.size(); ++length) {
    std::string bytes = all.substr(0, length);
    std::string text = Base64Url(bytes);
    // This is length * 4 / 3 rounded up: 1 byte gives 6 / 3 = 2 digits, 2 bytes give 10 / 3 = 3,
    // and 3 bytes give 14 / 3 = 4.
    EXPECT_EQ(text.size(), (length * 4 + 2) / 3);
    EXPECT_EQ(FromBase64Url(text), bytes) << length;
  }
}

TEST(Base64UrlTest, RefusesWhatIsNotCanonicalUnpaddedBase64Url) {
  // For "Zh", Z is 011001 and h is 100001: the first eight bits are "f" and the four left over are
  // 0001. Only "Zg", which leaves 0000, may stand for "f", so that each byte string has a single
  // text.
  for (const char* bad : {
           "Zg==",    // padding
           "Zm8=",    // padding
           "Zm9v+w",  // the standard alphabet's 62
           "Zm9v/w",  // and its 63
           "Z",       // one digit alone: less than a byte
           "Zm9vY",   // the same after whole groups
           "Zh",      // trailing bits that are not zero: a second text for "f"
           "Zm9",     // ... for "fo"
           " Zg",     // stray characters
           "Zg\n",
           "Zm 9v",
           "Zm9v\xc3\xa9",
       }) {
    EXPECT_EQ(FromBase64Url(bad), std::nullopt) << bad;
  }
  // The length is given because a plain literal would end at the zero byte, leaving "Zg", which is
  // valid.
  EXPECT_EQ(FromBase64Url(std::string_view("Zg\0", 3)), std::nullopt);
}

}  // namespace
}  // namespace pelmora::platform
