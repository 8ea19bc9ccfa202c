// UTF-8 and the UTF-16 of Windows' wide-character API.
#pragma once

#include <string>
#include <string_view>

namespace pelmora::platform::windows {

// Bytes that are not valid UTF-8 become U+FFFD: text is shown, never lost
// in full.
std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

}  // namespace pelmora::platform::windows
