#include "http/web.h"

#include <algorithm>
#include <string>

namespace pelmora::http {
namespace {

// The first file whose path is not below `name` in byte order.
const WebFile* LowerBound(std::span<const WebFile> files, std::string_view name) {
  return std::lower_bound(
      files.data(), files.data() + files.size(), name,
      [](const WebFile& file, std::string_view key) { return file.path < key; });
}

}  // namespace

WebTree::Kind WebTree::Stat(std::string_view name) const {
  const WebFile* end = files_.data() + files_.size();
  const WebFile* found = LowerBound(files_, name);
  if (found != end && found->path == name) return Kind::kFile;
  if (name.empty() || name.back() == '/') return Kind::kMissing;
  // Paths below the folder "name" start with "name/", which sorts after
  // "name" itself: the first of them is at or after `found`.
  std::string folder(name);
  folder.push_back('/');
  const WebFile* inside = LowerBound(files_, folder);
  if (inside != end && inside->path.starts_with(folder)) return Kind::kFolder;
  return Kind::kMissing;
}

std::optional<std::string_view> WebTree::Read(std::string_view name) const {
  const WebFile* file = Find(name);
  if (file == nullptr) return std::nullopt;
  return file->data;
}

const WebFile* WebTree::Find(std::string_view name) const {
  const WebFile* end = files_.data() + files_.size();
  const WebFile* found = LowerBound(files_, name);
  if (found == end || found->path != name) return nullptr;
  return found;
}

}  // namespace pelmora::http
