// The built front end, compiled into the program: a read-only file tree.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace pelmora::http {

struct WebFile {
  std::string_view path;  // relative to the tree's root, e.g. "assets/index-3f2a.js"
  std::string_view data;
  // The same bytes as one gzip member, compressed at build time; empty for
  // files that do not compress (pictures, fonts).
  std::string_view gzip = {};
};

// Every file of the tree, sorted by path. Generated at build time.
std::span<const WebFile> EmbeddedWebFiles();

// Lookup by exact name in a sorted list of files; folders are known as
// folders (a name that is a proper prefix of some path followed by "/").
class WebTree {
 public:
  enum class Kind { kMissing, kFile, kFolder };
  explicit WebTree(std::span<const WebFile> files = EmbeddedWebFiles()) : files_(files) {}

  Kind Stat(std::string_view name) const;
  // The bytes of a regular file.
  std::optional<std::string_view> Read(std::string_view name) const;
  // A regular file's entry.
  const WebFile* Find(std::string_view name) const;
  std::span<const WebFile> files() const { return files_; }

 private:
  std::span<const WebFile> files_;
};

}  // namespace pelmora::http
