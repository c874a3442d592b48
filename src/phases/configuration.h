// SPDX-License-Identifier: MIT
#pragma once
// CONFIG.TAG: the three display-file paths, one field each, in the
// current directory. Usually one path per line; a comma separates two paths
// on one line, and double quotes let a path hold a comma.

#include "dos/display_set.h"
#include "dos/text_reader.h"
#include "phases/run_state.h"

namespace lumeko {

inline constexpr const char* kConfigurationFile = "CONFIG.TAG";

// Fills AsciiPath, AnsiPath and RipPath, and the lines they are on. The
// paths are kept as written; they are checked when their display files are
// created. The display set is told never to write over CONFIG.TAG.
void read_configuration(RunState& state, TextReader& file, DisplaySet& display);

enum class DisplayPath { ascii, ansi, rip };
// Fails for a display path that can name no file, with a message that
// points at its line in CONFIG.TAG. Called as its display file is begun, so
// those before it are written whatever the later paths hold.
void check_display_path(const RunState& state, DisplayPath which);

}  // namespace lumeko
