/*
 * Moves photos between two forms: data URLs inside the ballot and short addresses derived from the
 * SHA-256 of that text. LinkPhotos decodes each photo, stores its ready reply in the index and
 * leaves the address in its place. UnlinkPhotos hashes the held photos again to turn addresses
 * back into text, so both must use the same DecodePhoto and AddressOf.
 */
#include "api/photos.h"

#include <array>

#include "base/ascii.h"
#include "platform/platform.h"

namespace pelmora::api {
namespace {

using http::EncodedReply;
using http::EntityTag;

// Kept by the browser for good: the address changes with the photo.
constexpr std::string_view kForever = "public, max-age=31536000, immutable";

// Compared exactly with a type already lowered by DecodePhoto, so entries must be lower case.
constexpr std::string_view kRasterTypes[] = {"image/jpeg", "image/png",  "image/gif",
                                             "image/webp", "image/avif", "image/bmp"};

// Takes the standard and the URL-safe alphabet alike; -1 marks any other character.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Base64 with or without padding, white space ignored; nothing on any
// other character.
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int value = Base64Value(c);
    if (value < 0 || padding > 0) return std::nullopt;
    // Each character adds six bits, so four fill 24 bits, written as three bytes from the top
    // down.
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<char>(bits >> 16));
      bytes.push_back(static_cast<char>(bits >> 8));
      bytes.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // One leftover character holds six bits, too few for a byte. Two leave 12 bits, of which the top
  // 8 are kept; three leave 18, of which the top 16 are kept. "TWE=" gives 19, 22, 4 and so the
  // two bytes "Ma".
  if (count == 1 || padding > 2) return std::nullopt;
  if (count == 2) bytes.push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    bytes.push_back(static_cast<char>(bits >> 10));
    bytes.push_back(static_cast<char>(bits >> 2));
  }
  return bytes;
}

std::shared_ptr<const EncodedReply> EncodeImage(Image image) {
  auto reply = std::make_shared<EncodedReply>();
  reply->content_type = std::move(image.content_type);
  reply->cache_control = kForever;
  // The tag is computed from the bytes, so this must come before they are moved into the body.
  reply->etag = EntityTag(image.bytes);
  reply->body = std::move(image.bytes);
  return reply;
}

// Where a photo is served: kPhotoPath and the SHA-256 of its text.
std::string AddressOf(const std::string& photo) {
  return std::string(kPhotoPath) + platform::Hex(platform::Sha256(photo));
}

}  // namespace

std::optional<Image> DecodePhoto(std::string_view photo) {
  if (!AsciiLower(photo.substr(0, 5)).starts_with("data:")) return std::nullopt;
  size_t comma = photo.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // The comma lies at 5 or later, since "data:" holds none, so the subtraction cannot wrap.
  // "data:image/png;base64,..." gives the header "image/png;base64" and the type "image/png";
  // parameters between the two are dropped.
  std::string header = AsciiLower(photo.substr(5, comma - 5));
  if (!header.ends_with(";base64")) return std::nullopt;
  std::string type = header.substr(0, header.find(';'));
  bool raster = false;
  for (std::string_view allowed : kRasterTypes) raster = raster || type == allowed;
  if (!raster) return std::nullopt;
  std::optional<std::string> bytes = DecodeBase64(photo.substr(comma + 1));
  if (!bytes || bytes->empty()) return std::nullopt;
  return Image{std::move(type), std::move(*bytes)};
}

// Parts are matched whole, with case and without percent-decoding. For "a=1&fotos=enlaces" the
// first pass removes "a=1&" and the second matches.
bool AsksPhotoLinks(std::string_view query) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    if (query.substr(0, amp) == "fotos=enlaces") return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

// An address is not a data URL, so running this again over linked positions changes nothing.
void LinkPhotos(std::vector<election::Position>& positions, PhotoIndex& index) {
  for (election::Position& position : positions) {
    for (election::Candidate& candidate : position.Candidates) {
      if (candidate.Photo.empty()) continue;
      std::optional<Image> image = DecodePhoto(candidate.Photo);
      if (!image) continue;
      std::string address = AddressOf(candidate.Photo);
      std::string hash = address.substr(kPhotoPath.size());
      // Candidates with the same photo text share one entry, and the image is encoded only the
      // first time.
      if (!index.contains(hash)) index.emplace(std::move(hash), EncodeImage(std::move(*image)));
      candidate.Photo = std::move(address);
    }
  }
}

void UnlinkPhotos(const std::vector<election::Position>& held,
                  std::vector<election::Position>& sent) {
  // Points into `held`, which must stay unchanged until the loop over `sent` ends.
  std::map<std::string, const std::string*, std::less<>> by_address;
  for (const election::Position& position : held) {
    for (const election::Candidate& candidate : position.Candidates) {
      // Only photos LinkPhotos would have replaced get an address here; equal texts share one, so
      // keeping the first loses nothing.
      if (DecodePhoto(candidate.Photo))
        by_address.emplace(AddressOf(candidate.Photo), &candidate.Photo);
    }
  }
  for (election::Position& position : sent) {
    for (election::Candidate& candidate : position.Candidates) {
      auto found = by_address.find(candidate.Photo);
      if (found != by_address.end()) candidate.Photo = *found->second;
    }
  }
}

}  // namespace pelmora::api
