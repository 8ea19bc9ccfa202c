/*
 * Builds the sealed requests of one booth and reads their replies, leaving the sending to the
 * caller. Make takes the program's key and draws a secret, Hello seals that secret, and Paired
 * takes from the reply the channel that Vote puts in its header, so the calls go in that order.
 * The hello must be kept until its reply is read, since the seal inside it opens that reply.
 * VotePadTo needs no booth and gives Vote its length.
 */
#include "sealed_booth.h"

#include "platform/platform.h"

namespace pelmora::bench {
namespace {

using nlohmann::json;

constexpr size_t kSecretBytes = 32;
constexpr size_t kPaddingBlock = 512;
constexpr size_t kVoteRoom = 128;
constexpr const char* kVotePath = "/api/vote";

// The longest Pelmora-Channel value: a 22-character id, the largest counter
// a JavaScript number holds, a 22-character code.
const std::string kLongestChannel =
    std::string(22, 'A') + ".9007199254740991." + std::string(22, 'A');

// A choice's bytes in the plaintext: escaped once in the vote's body, and
// once more as that body travels as a text.
size_t SealedSize(const std::string& candidate) {
  // The id a"b measures 12 here and abcd only 10, so comparing plain lengths could pick the wrong
  // longest choice.
  return json(json(candidate).dump()).dump().size();
}

}  // namespace

testing::InnerReply Sealed::Open(const testing::HttpReply& outer) const {
  if (!seal || outer.status != 200) return {};
  return seal->Open(outer.body).value_or(testing::InnerReply{});
}

std::optional<SealedBooth> SealedBooth::Make(std::string_view key_reply_body) {
  std::optional<testing::SealedKey> key = testing::SealedKey::FromReply(key_reply_body);
  std::string secret(kSecretBytes, '\0');
  if (!key || !platform::RandomBytes(reinterpret_cast<uint8_t*>(secret.data()), secret.size())) {
    return std::nullopt;
  }
  return SealedBooth(std::move(*key), std::move(secret));
}

SealedBooth::SealedBooth(testing::SealedKey key, std::string secret)
    : key_(std::move(key)), secret_(std::move(secret)) {}

Sealed SealedBooth::Seal(std::string_view target, const std::string& body, std::string_view channel,
                         size_t pad_to) const {
  Sealed sealed;
  sealed.seal = key_.Seal("POST", target, body, channel, pad_to);
  if (sealed.seal) {
    sealed.request = {.method = "POST", .target = "/api/sealed", .body = sealed.seal->body()};
  } else {
    // The empty target is the caller's sign that sealing failed, whatever the request type starts
    // with.
    sealed.request.target.clear();
  }
  return sealed;
}

Sealed SealedBooth::Hello() const {
  // Raw random bytes are not valid JSON text, hence the base64url. No channel exists yet, so none
  // is named.
  return Seal("/api/station/pair", json{{"secret", platform::Base64Url(secret_)}}.dump(), "",
              kPaddingBlock);
}

bool SealedBooth::Paired(const Sealed& hello, const testing::HttpReply& reply) {
  testing::InnerReply inner = hello.Open(reply);
  auto id = inner.headers.find("pelmora-channel");
  if (inner.status != 200 || id == inner.headers.end() || !hello.seal) return false;
  // Reached only on success: after a false, channel_ keeps what it held before.
  channel_ = hello.seal->ChannelOf(id->second);
  return true;
}

Sealed SealedBooth::Vote(const std::string& body, size_t pad_to) {
  // The header is made from the same method, path and body that are sealed with it.
  return Seal(kVotePath, body, channel_.Header("POST", kVotePath, body), pad_to);
}

size_t VotePadTo(const json& ballot, const std::string& vote_body) {
  json vote = json::parse(vote_body, nullptr, /*allow_exceptions=*/false);
  if (!vote.is_object() || !ballot.is_object() || !ballot["positions"].is_array()) return 0;
  json choices = json::object();
  for (const json& position : ballot["positions"]) {
    std::string longest;  // a blank vote
    for (const json& candidate : position.value("candidates", json::array())) {
      const std::string id = candidate.value("id", "");
      if (SealedSize(id) > SealedSize(longest)) longest = id;
    }
    choices[position.value("id", "")] = longest;
  }
  // Only the choices are replaced; the student's id keeps its own length.
  vote["choices"] = choices;
  const json longest = {{"method", "POST"},
                        {"path", kVotePath},
                        {"headers", {{"pelmora-channel", kLongestChannel}}},
                        {"body", vote.dump()}};
  const size_t length = longest.dump().size() + kVoteRoom;
  // A length of 700 gives 1211 / 512 = 2 blocks, so 1024; an exact 1024 stays 1024.
  return (length + kPaddingBlock - 1) / kPaddingBlock * kPaddingBlock;
}

}  // namespace pelmora::bench
