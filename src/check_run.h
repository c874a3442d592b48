// SPDX-License-Identifier: MIT
#pragma once
// `lumeko --check [TAGFILE]`: CONFIG.TAG and the tag file read by the rules
// of a run, and what callers would be shown reported line by line on
// standard output, with nothing written, locked or cleared.

#include <string>
#include <string_view>

#include "phases/tag_file_check.h"

namespace lumeko {

// `tag_file_path` in capitals and `tag_file_typed` as typed, as a run
// takes them from the command tail; both empty for the default tag file.
// Returns the exit status: 0 when nothing is lost, 1 when a run would
// fail, 3 when a run would succeed but some tagline is cut or shows a "?"
// that was not one in the file.
int check_lumeko(const std::string& tag_file_path, const std::string& tag_file_typed);

// The layout the display writers use, as the tag file's check takes it.
LaidOutTagline laid_out_as_written(std::string_view drawn);

}  // namespace lumeko
