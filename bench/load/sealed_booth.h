// A booth as it votes since the air is sealed: a secret of its own, a sealed
// hello that pairs it and opens its channel (this computer needs no pairing
// and is given a channel all the same), and every ballot sealed to the
// program's key with the channel header inside, padded as the booth pads it:
// to the plaintext of the longest ballot of the election plus room, in whole
// 512-byte blocks. Its reads stay plain, as the real booth's do. Transport
// aside: the scenarios send the requests their own way.
//
//   std::optional<SealedBooth> booth = SealedBooth::Make(key_reply.body);
//   Sealed hello = booth->Hello();
//   booth->Paired(hello, connection.Send(hello.request));
//   Sealed vote = booth->Vote(school.VoteRequest(i).body, pad_to);
//   int status = vote.Open(connection.Send(vote.request)).status;
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "harness/binary_harness.h"
#include "harness/sealed_client.h"

namespace pelmora::bench {

// One request as the booth sends it sealed, and how it reads the answer.
struct Sealed {
  testing::HttpRequest request;  // POST /api/sealed; empty target when sealing failed
  std::optional<testing::SealedRequest> seal;

  // The inner reply of `outer`; status 0 when the outer reply is not a
  // sealed 200 or does not open.
  testing::InnerReply Open(const testing::HttpReply& outer) const;
};

class SealedBooth {
 public:
  // A booth with a fresh secret, for the program whose GET /api/key answered
  // `key_reply_body`; nothing when that is no key.
  static std::optional<SealedBooth> Make(std::string_view key_reply_body);

  // The sealed POST /api/station/pair with the booth's secret.
  Sealed Hello() const;
  // Takes the channel that the hello's `reply` opened; false when it opened
  // none (the booth is not paired).
  bool Paired(const Sealed& hello, const testing::HttpReply& reply);

  // The sealed POST /api/vote of `body`, on the booth's channel, its
  // plaintext padded to `pad_to` bytes (VotePadTo).
  Sealed Vote(const std::string& body, size_t pad_to);

 private:
  SealedBooth(testing::SealedKey key, std::string secret);
  Sealed Seal(std::string_view target, const std::string& body, std::string_view channel,
              size_t pad_to) const;

  testing::SealedKey key_;
  std::string secret_;  // 32 random bytes, as the booth keeps in its browser
  testing::DeviceChannel channel_;
};

// The plaintext length a booth pads the ballot `vote_body` to, for the
// election whose ballot (GET /api/ballot) is `ballot`: the plaintext had
// every position been given its longest choice and the channel header been
// the longest it can be, plus 128 bytes, rounded up to 512-byte blocks.
size_t VotePadTo(const nlohmann::json& ballot, const std::string& vote_body);

}  // namespace pelmora::bench
