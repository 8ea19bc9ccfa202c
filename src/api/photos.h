// Candidates' photos served at addresses of their own, so that a booth
// fetches each photo once and keeps it instead of receiving every photo
// inside every ballot.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "election/model.h"
#include "http/reply.h"

namespace pelmora::api {

inline constexpr std::string_view kPhotoPath = "/api/fotos/";

// An image as it travels inside a data URL.
struct Image {
  std::string content_type;  // lower case, without parameters
  std::string bytes;
};

// The image of a base64 data URL of a raster image type; nothing for any
// other text. Scriptable types (SVG, HTML) are never served on their own,
// since a page could then run them as this server's.
std::optional<Image> DecodePhoto(std::string_view photo);

// The photos of a ballot that can be served on their own, by the 64
// lower-case hexadecimal digits of the SHA-256 of the photo's text.
using PhotoIndex = std::map<std::string, std::shared_ptr<const http::EncodedReply>, std::less<>>;

// Whether a query holds "fotos=enlaces" among its "&"-separated parts: the
// caller asks for photos as addresses.
bool AsksPhotoLinks(std::string_view query);

// Replaces each photo that DecodePhoto accepts by kPhotoPath and its hash,
// and adds it to `index`; other photos stay as they are.
void LinkPhotos(std::vector<election::Position>& positions, PhotoIndex& index);

// Puts back, in `sent`, each photo given as the address LinkPhotos made for
// a photo of `held`; other photos stay as they are. A panel that read the
// election with photos as addresses sends them back so.
void UnlinkPhotos(const std::vector<election::Position>& held,
                  std::vector<election::Position>& sent);

}  // namespace pelmora::api
