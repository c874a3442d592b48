// SPDX-License-Identifier: MIT
#pragma once
// The plain display file: the "Your Tagline Of The Day:" picture drawn with
// code page 437 box characters, for callers without ANSI or RIPscrip.

#include "run/run_state.h"
#include "run/text_file.h"

namespace lumeko {

// Needs AsciiPath and the centring; writes the ten rows, each ended by CR LF.
void write_ascii_file(const RunState& state, TextFile& file);

}  // namespace lumeko
