// The sealing of a reply to a sealed request: the device opens it with the
// context its request made, and nothing else does.
#include "auth/sealing.h"

#include <gtest/gtest.h>

namespace pelmora::auth {
namespace {

TEST(SealingTest, AReplyOpensForItsRequestAloneAndNeverRepeatsItsBytes) {
  std::optional<hpke::KeyPair> program = hpke::GenerateKeyPair();
  ASSERT_TRUE(program);
  std::optional<hpke::Sender> device = hpke::SetupBaseS(program->public_key, kSealedRequestInfo);
  ASSERT_TRUE(device);
  std::optional<hpke::Context> opened = hpke::SetupBaseR(device->enc, *program, kSealedRequestInfo);
  ASSERT_TRUE(opened);

  std::optional<std::string> first_nonce = NewReplyNonce();
  std::optional<std::string> again_nonce = NewReplyNonce();
  ASSERT_TRUE(first_nonce && again_nonce);
  EXPECT_EQ(first_nonce->size(), 32u);
  SealedReply first = SealReply(*opened, device->enc, *first_nonce, "{\"status\":200}");
  SealedReply again = SealReply(*opened, device->enc, *again_nonce, "{\"status\":200}");
  EXPECT_EQ(OpenReply(device->context, device->enc, first), "{\"status\":200}");
  // The same request answered twice: another nonce, other bytes.
  EXPECT_NE(first.nonce, again.nonce);
  EXPECT_NE(first.ct, again.ct);

  std::optional<hpke::Sender> other = hpke::SetupBaseS(program->public_key, kSealedRequestInfo);
  ASSERT_TRUE(other);
  SealedReply flipped = first;
  flipped.ct[0] ^= 1;
  SealedReply renonced = first;
  renonced.nonce[0] ^= 1;
  EXPECT_FALSE(OpenReply(other->context, other->enc, first));
  EXPECT_FALSE(OpenReply(device->context, device->enc, flipped));
  EXPECT_FALSE(OpenReply(device->context, device->enc, renonced));
  EXPECT_FALSE(OpenReply(device->context, other->enc, first));
}

// Computed apart from this code (Python's hashlib): the stations' pairing
// column holds it, so a change would unpair every booth of a kept file.
TEST(SealingTest, AStationsVerifierHasTheStoredForm) {
  std::string secret;
  for (int i = 0; i < 32; ++i) secret.push_back(static_cast<char>(i));
  EXPECT_EQ(StationVerifier(secret),
            "bdebf7ef612aa6052c0917388452b2c9623a0bd15dd6622813c7e2a430066eb5");
}

}  // namespace
}  // namespace pelmora::auth
