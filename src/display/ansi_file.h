// SPDX-License-Identifier: MIT
#pragma once
// The colour display file for ANSI callers: the same boxes as the plain
// file, in red on a cleared black screen, drawn as one stream of escape
// sequences, with the tagline placed by cursor addressing.

#include "run/run_state.h"
#include "run/text_file.h"

namespace lumeko {

// Needs AnsiPath and the centring; writes the eleven lines, each ended by
// CR LF, the last one ending in the pause code.
void write_ansi_file(const RunState& state, TextFile& file);

}  // namespace lumeko
