// SPDX-License-Identifier: MIT
#pragma once
// Whether a console window takes the colour sequences as they are, or
// gets them translated into its own calls.

#include "platform/win32/win32_support.h"

namespace lumeko::platform {

// Asks the console to act on colour sequences itself, keeping the rest of
// `mode`. A console that cannot (before Windows 10) refuses, and the
// console piece then translates each sequence into the console's calls.
// On its own, so that a test can link a console that always refuses.
void switch_to_colour_sequences(HANDLE console, DWORD mode);

}  // namespace lumeko::platform
