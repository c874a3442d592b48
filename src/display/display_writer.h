// SPDX-License-Identifier: MIT
#pragma once
// What every display writer is given, so that the run can go through the
// display files as one table: the path, the tagline of the day and the
// display set it is written into. Each writer takes from the tagline what it draws with.

#include <string>

#include "display/centring.h"
#include "dos/display_set.h"

namespace lumeko {

struct DisplayTagline {
    // As chosen, in code page 437: the RIP file places it by coordinates.
    const std::string& text;
    // Centred in the ASCII box's panel, for the pictures drawn on its grid.
    const Centring& centring;
};

using DisplayWriter = void (*)(const std::string& path, const DisplayTagline& tagline, DisplaySet& file);

}  // namespace lumeko
