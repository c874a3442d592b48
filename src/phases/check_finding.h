// SPDX-License-Identifier: MIT
#pragma once
// One finding of `lumeko --check`: what callers would be shown, or what a
// run would meet, told the way compilers tell theirs, so that an editor
// can jump to the line.

#include <cstdint>
#include <string>

namespace lumeko {

// Of a file whose first bytes look like UTF-16 saved without its mark: a
// run reads it as a NUL between every two letters, which the sysop's
// editor does not show.
inline constexpr const char* kUnmarkedUtf16Words =
    "looks like UTF-16 without a byte-order mark: save it with one, or as UTF-8";

struct CheckFinding {
    std::string file;        // the file as the sysop typed it
    std::uint64_t line = 0;  // its physical line, from 1; 0 for the file as a whole
    std::string text;
};

}  // namespace lumeko
