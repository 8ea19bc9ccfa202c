// Compression of replies: the one place that knows zlib, so that another
// build (Windows) only has to provide the library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmora::http {

// `data` as one gzip member; nothing when the library fails.
std::optional<std::string> Gzip(std::string_view data);

// The bytes a gzip member decompresses to; nothing when it is not one.
std::optional<std::string> Gunzip(std::string_view data);

}  // namespace pelmora::http
