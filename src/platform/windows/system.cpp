// The clock's zone, the console, new files and flushing them on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <mutex>

#include "platform/platform.h"
#include "platform/windows/console.h"
#include "platform/windows/wide.h"

namespace pelmora::platform {
namespace {

// 100-nanosecond ticks between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

int64_t Ticks(const FILETIME& time) {
  return static_cast<int64_t>(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
}

FILETIME FileTimeOf(std::time_t when) {
  ULARGE_INTEGER ticks;
  ticks.QuadPart =
      static_cast<ULONGLONG>(static_cast<int64_t>(when) * kTicksPerSecond + kUnixEpochTicks);
  return FILETIME{ticks.LowPart, ticks.HighPart};
}

// One writer at a time, so that lines from two threads never interleave.
std::mutex& OutputLock() {
  static std::mutex lock;
  return lock;
}

void WriteTo(DWORD which, std::string_view text) {
  std::lock_guard<std::mutex> hold(OutputLock());
  windows::WriteText(GetStdHandle(which), text);
}

}  // namespace

namespace windows {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool WriteText(HANDLE handle, std::string_view text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(handle)) {
    std::wstring wide = Utf16(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      // The console API takes bounded pieces.
      const DWORD piece = static_cast<DWORD>(std::min<size_t>(rest.size(), 8192));
      DWORD written = 0;
      if (!WriteConsoleW(handle, rest.data(), piece, &written, nullptr) || written == 0) {
        return false;
      }
      rest.remove_prefix(written);
    }
    return true;
  }
  // A pipe or a file gets the bytes unchanged, with no CR added before LF,
  // and straight away: nothing is buffered in this process.
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(text.size(), 1 << 20));
    if (!WriteFile(handle, text.data(), piece, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace windows

int LocalUtcOffsetSeconds(std::time_t when) {
  const FILETIME utc_file = FileTimeOf(when);
  SYSTEMTIME utc, local;
  FILETIME local_file;
  // The zone of Windows' settings, with its daylight-saving rule for `when`.
  // (msvcrt's localtime would read TZ instead and ignore the system's zone.)
  if (!FileTimeToSystemTime(&utc_file, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !SystemTimeToFileTime(&local, &local_file)) {
    return 0;
  }
  return static_cast<int>((Ticks(local_file) - Ticks(utc_file)) / kTicksPerSecond);
}

void PrepareConsole(const std::string& title) {
  SetConsoleTitleW(windows::Utf16(title).c_str());
  // For anything written through the C streams all the same: UTF-8 in a
  // console, and no CR added before LF on a pipe.
  SetConsoleOutputCP(CP_UTF8);
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void WriteOut(std::string_view text) { WriteTo(STD_OUTPUT_HANDLE, text); }
void WriteError(std::string_view text) { WriteTo(STD_ERROR_HANDLE, text); }

// The file inherits the permissions of its folder: the temp folder under the
// user's profile is readable by that user (and administrators) alone.
std::error_code CreateNewFile(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return std::make_error_code(std::errc::file_exists);
    }
    return {static_cast<int>(error), std::system_category()};
  }
  CloseHandle(file);
  return {};
}

// FlushFileBuffers needs a handle open for writing; sharing every access
// lets it run while SQLite or a reader holds the file.
std::error_code FlushFile(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {static_cast<int>(GetLastError()), std::system_category()};
  }
  std::error_code error;
  if (!FlushFileBuffers(file)) error = {static_cast<int>(GetLastError()), std::system_category()};
  CloseHandle(file);
  return error;
}

// A folder's handle cannot be flushed on Windows (FlushFileBuffers refuses
// it); NTFS writes changes of names through its own log instead.
std::error_code FlushFolder(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return {static_cast<int>(GetLastError()), std::system_category()};
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::make_error_code(std::errc::not_a_directory);
  return {};
}

}  // namespace pelmora::platform
