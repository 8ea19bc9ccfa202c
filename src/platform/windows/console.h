// How text reaches a Windows console or a pipe, apart from the process's own
// streams, so that tests can check both paths under Wine.
#pragma once

#include <windows.h>

#include <string_view>

namespace pelmora::platform::windows {

// Whether `handle` is a console window's screen buffer (rather than a pipe
// or a file).
bool IsConsole(HANDLE handle);

// Writes UTF-8 `text` to `handle`: as UTF-16 through WriteConsoleW in a
// console, where the console's code page would garble UTF-8 bytes; as the
// bytes themselves anywhere else. False when the system refused.
bool WriteText(HANDLE handle, std::string_view text);

}  // namespace pelmora::platform::windows
