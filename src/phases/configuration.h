// SPDX-License-Identifier: MIT
#pragma once
// CONFIG.TAG: the three display-file paths, one field each, in the
// current directory. Usually one path per line; a comma separates two paths
// on one line, and double quotes let a path hold a comma.

#include "dos/text_file.h"
#include "phases/run_state.h"

namespace lumeko {

inline constexpr const char* kConfigurationFile = "CONFIG.TAG";

// Fills AsciiPath, AnsiPath and RipPath. The paths are kept as written;
// they are checked when their display files are created.
void read_configuration(RunState& state, TextFile& file);

}  // namespace lumeko
