// SPDX-License-Identifier: MIT
#pragma once
// The display files a run writes, one row each, in the order CONFIG.TAG
// names them and the run writes them. Everything that goes through all of
// them (reading CONFIG.TAG, checking the paths, the console's progress
// lines, the set that goes into place together) reads this table; the
// writer that draws each row's picture is attached by the run sequence.

#include <cstddef>
#include <iterator>
#include <string_view>

#include "dos/console.h"

namespace lumeko {

struct DisplayFileRow {
    // Which field of CONFIG.TAG holds its path, as messages name it:
    // "ends before the first display path".
    std::string_view field;
    // What the console shows as the file is begun, and in which colour.
    std::string_view creating_line;
    PcColour colour;
    // The extension BBS software gives such a file, as a sysop's CONFIG.TAG
    // usually names it ("TAGLINE.ASC").
    std::string_view extension;
};

inline constexpr DisplayFileRow kDisplayFiles[] = {
    {"first", "Creating ASCII....", light_cyan, "ASC"},
    {"second", "Creating ANSi.....", light_red, "ANS"},
    {"third", "Creating Rip......", light_cyan, "RIP"},
};
inline constexpr std::size_t kDisplayFileCount = std::size(kDisplayFiles);

// The rows by name, for what concerns one file in particular: its writer,
// or a test of its bytes.
enum DisplayFile : std::size_t { ascii_display, ansi_display, rip_display };

}  // namespace lumeko
