// SPDX-License-Identifier: MIT
#pragma once
// The values of one run, filled in order as the run advances. Every text
// here is a byte string, measured in bytes, because the display files hold
// code page 437 bytes; the one conversion is of a tagline saved as UTF-8,
// which is put into code page 437 as soon as it is fetched.

#include <array>
#include <cstdint>
#include <string>

#include "phases/display_files.h"

namespace lumeko {

// A display path as CONFIG.TAG gives it, and the line it starts on, for
// messages.
struct DisplayPath {
    std::string Path;
    std::uint64_t PathLine = 0;
};

struct RunState {
    std::string TagFilePath;
    std::string TagFileTyped;  // TagFilePath before its capitals, looked up first
    // One for each row of kDisplayFiles, by that row's index.
    std::array<DisplayPath, kDisplayFileCount> DisplayPaths;

    std::uint64_t TagCount = 0;
    std::uint64_t SelectedNumber = 0;
    std::string Tagline;
    // The centring of the tagline (PadCount and the rest) is the display
    // files' own: see display/centring.h.
};

}  // namespace lumeko
