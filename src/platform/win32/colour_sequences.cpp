// SPDX-License-Identifier: MIT
#include "platform/win32/colour_sequences.h"

namespace lumeko::platform {

void switch_to_colour_sequences(HANDLE console, DWORD mode) {
    // The result is not returned: hold_console and write_console read the mode back to learn
    // whether it took.
    SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace lumeko::platform
