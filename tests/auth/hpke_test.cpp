// HPKE against RFC 9180's vectors for the program's suite (appendix A.2.1),
// read from tests/fixtures/, and the refusals that a sealed request relies on.
#include "auth/hpke.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace pelmora::auth::hpke {
namespace {

// Decodes a hex string from the vectors into raw bytes. Bad hex fails the test and gives an empty
// string, so the caller goes on without reading a missing value.
std::string Bytes(const nlohmann::json& hex) {
  auto bytes = platform::FromHex(hex.get<std::string>());
  EXPECT_TRUE(bytes.has_value()) << hex;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

platform::X25519Key Key(const nlohmann::json& hex) {
  std::string bytes = Bytes(hex);
  platform::X25519Key key{};
  EXPECT_EQ(bytes.size(), key.size()) << hex;
  // Copies no more than the key holds, so a value of the wrong length fails the check above
  // without writing past the array.
  std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
  return key;
}

std::string Hex(std::string_view bytes) { return platform::Hex(bytes); }
// Lets hex literals in the tests go through the same checked decoding as the vectors; the string
// converts to a JSON value on the way.
std::string Raw(std::string_view hex) { return Bytes(std::string(hex)); }

const nlohmann::json& Vectors() {
  // The file is read and parsed once, on first use, and shared by the tests that follow.
  static const nlohmann::json vectors = [] {
    std::ifstream file(std::string(PELMORA_SOURCE_DIR) +
                       "/tests/fixtures/hpke_x25519_chacha20poly1305.json");
    EXPECT_TRUE(file.is_open());
    // With exceptions off, a missing or malformed file gives a discarded value, which is not an
    // object; SetUp turns that into a readable failure.
    return nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  }();
  return vectors;
}

class HpkeVectorTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can index v_ without
  // checking it again. The mode and the three algorithm ids come first because vectors for another
  // suite would fail everywhere with no hint of the reason.
  void SetUp() override {
    ASSERT_TRUE(v_.is_object()) << "the vectors' file did not parse";
    ASSERT_EQ(v_["mode"], 0);
    ASSERT_EQ(v_["kem_id"], kKemId);
    ASSERT_EQ(v_["kdf_id"], kKdfId);
    ASSERT_EQ(v_["aead_id"], kAeadId);
  }
  KeyPair Ephemeral() const { return {Key(v_["skEm"]), Key(v_["pkEm"])}; }
  KeyPair Recipient() const { return {Key(v_["skRm"]), Key(v_["pkRm"])}; }
  std::string Info() const { return Bytes(v_["info"]); }
  // Passes the vectors' ephemeral key pair, where SetupBaseS would otherwise draw its own, so that
  // enc and the ciphertexts can be compared with fixed values. Each call gives a new context that
  // starts at sequence number 0.
  Sender VectorSender() const {
    std::optional<Sender> sender = SetupBaseS(Key(v_["pkRm"]), Info(), Ephemeral());
    EXPECT_TRUE(sender.has_value());
    return sender ? std::move(*sender) : Sender{};
  }

  const nlohmann::json& v_ = Vectors();
};

TEST_F(HpkeVectorTest, DerivesBothKeyPairsFromTheirIkm) {
  KeyPair ephemeral = DeriveKeyPair(Bytes(v_["ikmE"]));
  EXPECT_EQ(ephemeral.secret, Key(v_["skEm"]));
  EXPECT_EQ(ephemeral.public_key, Key(v_["pkEm"]));
  KeyPair recipient = DeriveKeyPair(Bytes(v_["ikmR"]));
  EXPECT_EQ(recipient.secret, Key(v_["skRm"]));
  EXPECT_EQ(recipient.public_key, Key(v_["pkRm"]));
}

TEST_F(HpkeVectorTest, BothSidesReachTheKeySchedulesValues) {
  Sender sender = VectorSender();
  EXPECT_EQ(Hex(sender.enc), v_["enc"]);
  std::optional<Context> receiver = SetupBaseR(sender.enc, Recipient(), Info());
  ASSERT_TRUE(receiver.has_value());
  // The sender derives its context from the ephemeral secret and the recipient's public key, the
  // receiver from enc and its own secret. Comparing both with the vectors shows which side is
  // wrong when they disagree.
  for (const Context* context : {&sender.context, &*receiver}) {
    EXPECT_EQ(platform::Hex(context->key()), v_["key"]);
    EXPECT_EQ(platform::Hex(context->base_nonce()), v_["base_nonce"]);
    EXPECT_EQ(platform::Hex(context->exporter_secret()), v_["exporter_secret"]);
  }
}

// Every sequence number from 0 to 256 is used on both sides, so that the
// vectors at 255 and 256 (where the nonce's carry reaches its next byte)
// come at their own numbers; the ones in between carry the same message.
TEST_F(HpkeVectorTest, SealsAndOpensEveryEncryptionAtItsSequenceNumber) {
  Sender sender = VectorSender();
  std::optional<Context> receiver = SetupBaseR(sender.enc, Recipient(), Info());
  ASSERT_TRUE(receiver.has_value());
  std::map<uint64_t, nlohmann::json> by_sequence;
  for (const nlohmann::json& encryption : v_["encryptions"]) {
    by_sequence[encryption["seq"].get<uint64_t>()] = encryption;
  }
  // Also guards the loop below, which reads the last entry of the map and so needs at least one.
  ASSERT_EQ(by_sequence.size(), 6u);
  for (uint64_t seq = 0; seq <= by_sequence.rbegin()->first; ++seq) {
    auto found = by_sequence.find(seq);
    if (found == by_sequence.end()) {
      std::string filler = sender.context.Seal("", "filler");
      // Seal and Open each move their context on by one number, so filler messages bring both
      // sides to the next vector. A filler that does not open is fatal: the two sides would be out
      // of step and the later comparisons meaningless.
      ASSERT_EQ(receiver->Open("", filler), "filler") << seq;
      continue;
    }
    const nlohmann::json& encryption = found->second;
    std::string aad = Bytes(encryption["aad"]);
    std::string sealed = sender.context.Seal(aad, Bytes(encryption["pt"]));
    EXPECT_EQ(Hex(sealed), encryption["ct"]) << seq;
    // Opens the vector's ciphertext, not the one sealed just above, so a mistake shared by Seal
    // and Open cannot hide itself.
    EXPECT_EQ(receiver->Open(aad, Bytes(encryption["ct"])), Bytes(encryption["pt"])) << seq;
  }
}

TEST_F(HpkeVectorTest, BothSidesExportTheVectorsValues) {
  Sender sender = VectorSender();
  std::optional<Context> receiver = SetupBaseR(sender.enc, Recipient(), Info());
  ASSERT_TRUE(receiver.has_value());
  ASSERT_EQ(v_["exports"].size(), 3u);
  for (const nlohmann::json& item : v_["exports"]) {
    std::string exporter_context = Bytes(item["exporter_context"]);
    size_t length = item["L"].get<size_t>();
    // The exporter context and the length both enter the derivation, so each item is exported with
    // its own length, not cut from a longer value.
    EXPECT_EQ(Hex(sender.context.Export(exporter_context, length)), item["exported_value"]);
    EXPECT_EQ(Hex(receiver->Export(exporter_context, length)), item["exported_value"]);
  }
}

// What a sealed request that was changed on the way, or meant for another
// program, meets: it does not open, and the context is as it was, so the
// genuine message still opens at its number.
TEST_F(HpkeVectorTest, OpensNoChangedTruncatedOrForeignCiphertext) {
  const nlohmann::json& first = v_["encryptions"][0];
  const std::string aad = Bytes(first["aad"]);
  const std::string genuine = Bytes(first["ct"]);
  std::string changed = genuine;
  changed[3] = static_cast<char>(changed[3] ^ 0x80);
  // Sealed to the ephemeral public key in the recipient's place, so the receiver below derives a
  // different key and cannot open it.
  std::optional<Sender> foreign_sender = SetupBaseS(Key(v_["pkEm"]), Info());  // another key
  ASSERT_TRUE(foreign_sender.has_value());
  std::string foreign = foreign_sender->context.Seal(aad, Bytes(first["pt"]));
  Sender later = VectorSender();
  // Uses up number 0, so the next message is sealed at number 1: same key, data and plaintext as
  // the genuine one, but another nonce.
  later.context.Seal("", "zero");
  std::string at_one = later.context.Seal(aad, Bytes(first["pt"]));
  struct Case {
    const char* what;
    std::string aad, ciphertext;
  };
  for (const Case& c : std::vector<Case>{
           {"a changed byte", aad, changed},
           {"the last byte cut", aad, genuine.substr(0, genuine.size() - 1)},
           {"the tag cut off", aad, genuine.substr(0, genuine.size() - 16)},
           {"nothing", aad, ""},
           {"other associated data", "", genuine},
           {"sealed to another key", aad, foreign},
           {"sealed at the next number", aad, at_one},
       }) {
    // Each case gets a new receiver, which expects number 0, the number of the genuine ciphertext.
    std::optional<Context> receiver = SetupBaseR(Bytes(v_["enc"]), Recipient(), Info());
    ASSERT_TRUE(receiver.has_value());
    EXPECT_EQ(receiver->Open(c.aad, c.ciphertext), std::nullopt) << c.what;
    // Passes only if the failed Open left the sequence number at 0; had it moved on, the genuine
    // message would be tried with the nonce for number 1.
    EXPECT_EQ(receiver->Open(aad, genuine), Bytes(first["pt"])) << c.what;
  }
  // Another info (another program's or version's) gives another context.
  std::optional<Context> other_info = SetupBaseR(Bytes(v_["enc"]), Recipient(), "other");
  ASSERT_TRUE(other_info.has_value());
  EXPECT_EQ(other_info->Open(aad, genuine), std::nullopt);
}

// A point of small order as enc (or as the recipient's key) would make the
// DH output all zeros, the same for every recipient: refused (RFC 9180
// section 7.1.4), as is an enc of the wrong length.
TEST_F(HpkeVectorTest, RefusesLowOrderAndMisshapenKeys) {
  // The full list of such points is tried on X25519 itself (tests/platform).
  for (const char* point : {
           "0000000000000000000000000000000000000000000000000000000000000000",
           "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
           "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       }) {
    // The same point is tried on both sides: as the enc that a receiver is given, and as the
    // public key that a sender seals to.
    EXPECT_FALSE(SetupBaseR(Raw(point), Recipient(), Info()).has_value()) << point;
    EXPECT_FALSE(SetupBaseS(Key(point), Info()).has_value()) << point;
  }
  std::string enc = Bytes(v_["enc"]);
  // An X25519 public key is 32 bytes long; these are 0, 31 and 33.
  for (const std::string& bad : {std::string(), enc.substr(0, 31), enc + "x"}) {
    EXPECT_FALSE(SetupBaseR(bad, Recipient(), Info()).has_value()) << bad.size();
  }
}

TEST(HpkeTest, FreshKeysSealToTheirRecipientOnly) {
  std::optional<KeyPair> recipient = GenerateKeyPair();
  ASSERT_TRUE(recipient.has_value());
  EXPECT_EQ(recipient->public_key, platform::X25519Public(recipient->secret));
  std::set<std::string> encs;
  for (int i = 0; i < 2; ++i) {
    // No ephemeral key is passed here, unlike in the vector tests, so each round draws a new one
    // and the two enc values must differ although recipient and info are the same.
    std::optional<Sender> sender = SetupBaseS(recipient->public_key, "pelmora test");
    ASSERT_TRUE(sender.has_value());
    encs.insert(sender->enc);
    std::string sealed = sender->context.Seal("", "a ballot");
    std::optional<Context> opened = SetupBaseR(sender->enc, *recipient, "pelmora test");
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->Open("", sealed), "a ballot");
    // Both sides export the same 32 bytes for one label, even after a message has passed between
    // them, and another label gives other bytes.
    EXPECT_EQ(opened->Export("channel", 32), sender->context.Export("channel", 32));
    EXPECT_NE(opened->Export("channel", 32), opened->Export("other", 32));
  }
  EXPECT_EQ(encs.size(), 2u) << "each sender draws its own ephemeral key";
}

// RFC 5869 appendix A, cases 1 (salt and info) and 3 (neither).
TEST(HkdfTest, MatchesTheRfc5869Vectors) {
  struct Case {
    // Salt and info are raw bytes, while prk and okm stay in hex for the comparison.
    std::string salt, info, prk, okm;
  };
  for (const Case& c : std::vector<Case>{
           {Raw("000102030405060708090a0b0c"), Raw("f0f1f2f3f4f5f6f7f8f9"),
            "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
           {"", "", "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
       }) {
    // Both cases use the same input key, 22 bytes of 0x0b. The 42 bytes of output need two blocks
    // of 32, with the second cut to 10.
    std::array<uint8_t, 32> prk = HkdfExtract(c.salt, std::string(22, '\x0b'));
    EXPECT_EQ(platform::Hex(prk), c.prk);
    EXPECT_EQ(Hex(HkdfExpand(prk, c.info, 42)), c.okm);
  }
  std::array<uint8_t, 32> prk{};
  // HKDF numbers its blocks with a single byte starting at 1, so SHA-256 can give at most 255
  // blocks of 32, or 8160 bytes. One byte more is refused with an empty string, which a caller
  // must not take for key material.
  EXPECT_EQ(HkdfExpand(prk, "", 255 * 32).size(), 255u * 32);
  EXPECT_EQ(HkdfExpand(prk, "", 255 * 32 + 1), "");
}

}  // namespace
}  // namespace pelmora::auth::hpke
