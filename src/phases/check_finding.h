// SPDX-License-Identifier: MIT
#pragma once
// One finding of `lumeko --check`: what callers would be shown, or what a
// run would meet, told the way compilers tell theirs, so that an editor
// can jump to the line.

#include <cstdint>
#include <string>

namespace lumeko {

struct CheckFinding {
    std::string file;        // the file as the sysop typed it
    std::uint64_t line = 0;  // its physical line, from 1; 0 for the file as a whole
    std::string text;
};

}  // namespace lumeko
