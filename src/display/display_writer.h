// SPDX-License-Identifier: MIT
#pragma once
// What every display writer is given, so that the run can go through the
// display files as one table: the path, the tagline of the day and the
// display set it is written into. Each writer takes from the tagline's
// layout the rows it draws.

#include <string>

#include "display/tagline_rows.h"
#include "dos/display_set.h"

namespace lumeko {

using DisplayWriter = void (*)(const std::string& path, const DisplayTagline& tagline, DisplaySet& file);

}  // namespace lumeko
