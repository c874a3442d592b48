// SPDX-License-Identifier: MIT
#pragma once
// The graphics display file for RIPscrip callers: a raised panel with the
// heading, an OK! button that sends Enter, the name and version, and the
// tagline as a text command.

#include <string>

#include "display/display_writer.h"

namespace lumeko {

// Writes the picture to `path`, with the tagline's RIP rows as they are
// (not the centred form: RIPscrip places the text by its coordinates).
void write_rip_file(const std::string& path, const DisplayTagline& tagline, DisplaySet& file);

}  // namespace lumeko
