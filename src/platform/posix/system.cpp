// The clock's zone, the console, new files and flushing them on Linux.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace pelmora::platform {
namespace {

// fsync of whatever `path` names, opened with `flags`.
std::error_code Flush(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code error;
  if (::fsync(fd) != 0) error = {errno, std::generic_category()};
  ::close(fd);
  return error;
}

void WriteTo(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int LocalUtcOffsetSeconds(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

// A terminal shows UTF-8 as it is and has no title of ours to set.
void PrepareConsole(const std::string& title) {}

void WriteOut(std::string_view text) { WriteTo(stdout, text); }
void WriteError(std::string_view text) { WriteTo(stderr, text); }

std::error_code CreateNewFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {errno, std::generic_category()};
  ::close(fd);
  return {};
}

std::error_code FlushFile(const std::filesystem::path& path) { return Flush(path, O_RDONLY); }

std::error_code FlushFolder(const std::filesystem::path& folder) {
  return Flush(folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace pelmora::platform
