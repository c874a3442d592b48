// SPDX-License-Identifier: MIT
// The command line on Windows: the program gets it whole, as DOS gave a
// program its command tail, and splits it itself.

#include "platform/platform.h"
#include "platform/win32/system.h"

namespace lumeko::platform {

std::optional<std::string> system_command_tail() {
    const std::wstring_view line = GetCommandLineW();
    // The program's name runs to the first space or tab, or is quoted.
    std::size_t end = 0;
    if (!line.empty() && line[0] == L'"') {
        end = line.find(L'"', 1);
        end = end == std::wstring_view::npos ? line.size() : end + 1;
    } else {
        end = line.find_first_of(L" \t");
        if (end == std::wstring_view::npos) end = line.size();
    }
    return oem_from_wide(line.substr(end));
}

}  // namespace lumeko::platform
