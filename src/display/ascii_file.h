// SPDX-License-Identifier: MIT
#pragma once
// The plain display file: the "Your Tagline Of The Day:" picture drawn with
// code page 437 box characters, for callers without ANSI or RIPscrip.

#include <string>

#include "display/display_writer.h"

namespace lumeko {

// Writes the ten rows to `path`, each ended by CR LF.
void write_ascii_file(const std::string& path, const DisplayTagline& tagline, DisplaySet& file);

}  // namespace lumeko
