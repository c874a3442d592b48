// SPDX-License-Identifier: MIT
#pragma once
// The colour display file for ANSI callers: the same boxes as the plain
// file, in red on a cleared black screen, drawn as one stream of escape
// sequences, with the tagline placed by cursor addressing.

#include <string>

#include "display/display_writer.h"

namespace lumeko {

// Writes the eleven lines to `path`, each ended by CR LF, the last one
// ending in the pause code.
void write_ansi_file(const std::string& path, const DisplayTagline& tagline, DisplaySet& file);

}  // namespace lumeko
