// The browser launch's command line, apart from starting it, so that tests
// can check it where Wine does not show what Windows would run.
#pragma once

#include <optional>
#include <string>

namespace pelmora::platform::windows {

// The command line that opens `url` in the default browser: the system's own
// rundll32.exe, named by its full path under `system_folder` so that a
// rundll32.exe lying beside pelmora.exe or in the working folder is never
// run, with "url.dll,FileProtocolHandler" and the URL. Nothing for a URL
// that is empty or holds a blank, a quote or a control character: rundll32
// hands the rest of its line to the handler unparsed, so such a URL could
// not be passed as one argument.
std::optional<std::wstring> BrowserCommandLine(const std::wstring& system_folder,
                                               const std::string& url);

}  // namespace pelmora::platform::windows
