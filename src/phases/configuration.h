// SPDX-License-Identifier: MIT
#pragma once
// CONFIG.TAG: the display-file paths, one field for each row of
// display_files.h, in the current directory. Usually one path per line; a
// comma separates two paths on one line, and double quotes let a path hold
// a comma.

#include <cstddef>

#include "dos/display_set.h"
#include "dos/text_reader.h"
#include "phases/run_state.h"

namespace lumeko {

inline constexpr const char* kConfigurationFile = "CONFIG.TAG";

// Fills DisplayPaths, each with the line it is on. The paths are kept as
// written; they are checked when their display files are created. The
// display set is told never to write over CONFIG.TAG, and, for one saved as
// UTF-16, that its paths are UTF-8.
void read_configuration(RunState& state, TextReader& file, DisplaySet& set);

// Fails for the display path of this row of kDisplayFiles if it can name
// no file, with a message that points at its line in CONFIG.TAG. Called as
// its display file is begun, so those before it are written whatever the
// later paths hold.
void check_display_path(const RunState& state, std::size_t row);

// Fails for two display paths, these rows of kDisplayFiles, that name one
// file, naming them by their fields and the later one as written.
[[noreturn]] void refuse_one_file_named_twice(const RunState& state, std::size_t earlier, std::size_t later);

}  // namespace lumeko
