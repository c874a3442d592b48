// SPDX-License-Identifier: MIT
#pragma once
// Each display writer as a run calls it, behind one signature so a table
// can go through them all: the row of lumeko::kDisplayFiles, the path, the
// tagline (laid out in rows first, as a run does) and the channel.

#include <cstddef>
#include <string>

#include "display/tagline_rows.h"
#include "dos/display_set.h"
#include "phases/display_files.h"
#include "program_run.h"

namespace lumeko_test {

inline void write_display_file(std::size_t row, const std::string& path, const std::string& tagline,
                               lumeko::DisplaySet& file) {
    lumeko::display_writer(row)(path, lumeko::lay_out_tagline(tagline), file);
}

}  // namespace lumeko_test
