// SPDX-License-Identifier: MIT
// A console from before Windows 10, which knows no colour sequences:
// linked in place of the Windows switch_to_colour_sequences, it leaves the
// sequences off, so every colour and clearing goes through the console's
// own calls. lumeko_attribute_console.exe is lumeko.exe on such a console.

#include "platform/win32/colour_sequences.h"

namespace lumeko::platform {

void switch_to_colour_sequences(HANDLE console, DWORD mode) {
    SetConsoleMode(console, (mode | ENABLE_PROCESSED_OUTPUT) & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}

}  // namespace lumeko::platform
