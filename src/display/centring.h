// SPDX-License-Identifier: MIT
#pragma once
// Centres the tagline of the day in the 76 columns inside the ASCII box's
// panel, and picks the piece of border that closes its row. The ASCII and
// ANSI files both use the result; the RIP file places its text itself.

#include "run/run_state.h"

namespace lumeko {

// Reads Tagline; fills PadCount, PadText, PaddedTagline and ClosingPiece.
// A tagline so long that PadCount would not fit in 16 bits is a RunFailure.
void centre_tagline(RunState& state);

}  // namespace lumeko
