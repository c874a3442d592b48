#pragma once
// Centres the tagline in the inner width of the ASCII box.

#include "run/run_state.h"

namespace lumeko {

// Reads Tagline; fills PadCount, PadText, PaddedTagline and ClosingPiece.
void centre_tagline(RunState& state);

}  // namespace lumeko
