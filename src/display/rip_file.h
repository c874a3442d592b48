// SPDX-License-Identifier: MIT
#pragma once
// The graphics display file for RIPscrip callers: a raised panel with the
// heading, an OK! button that sends Enter, the name and version, and the
// tagline as a text command.

#include "run/run_state.h"
#include "run/text_file.h"

namespace lumeko {

// Needs RipPath and Tagline (not the centred form: RIPscrip places the
// text by its coordinates).
void write_rip_file(const RunState& state, TextFile& file);

}  // namespace lumeko
