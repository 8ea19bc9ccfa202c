// Opening the default browser through rundll32 and url.dll, without waiting.
#include "platform/windows/browser.h"

#include <windows.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace pelmora::platform {
namespace windows {

std::optional<std::wstring> BrowserCommandLine(const std::wstring& system_folder,
                                               const std::string& url) {
  const bool passable = !url.empty() && std::all_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f && c != '"';
  });
  if (!passable || system_folder.empty()) return std::nullopt;
  return L"\"" + system_folder + L"\\rundll32.exe\" url.dll,FileProtocolHandler " + Utf16(url);
}

}  // namespace windows

void OpenBrowser(const std::string& url) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::optional<std::wstring> command = windows::BrowserCommandLine(folder, url);
  if (!command) return;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No handle is inherited: the browser must not keep our database file or
  // sockets open, nor write on our console.
  if (!CreateProcessW(nullptr, command->data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                      &process)) {
    return;
  }
  // Not waited for; closing the handles lets the system forget it when it ends.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace pelmora::platform
