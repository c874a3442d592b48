// SPDX-License-Identifier: MIT
#pragma once
// The values of one run, filled in order as the run advances. Every text
// here is a byte string, measured in bytes, because the display files hold
// code page 437 bytes; the one conversion is of a tagline saved as UTF-8,
// which is put into code page 437 as soon as it is fetched.

#include <cstdint>
#include <string>

namespace lumeko {

struct RunState {
    std::string TagFilePath;
    std::string TagFileTyped;  // TagFilePath before its capitals, looked up first
    std::string AsciiPath;
    std::string AnsiPath;
    std::string RipPath;
    // The line of CONFIG.TAG each display path starts on, for messages.
    std::uint64_t AsciiPathLine = 0;
    std::uint64_t AnsiPathLine = 0;
    std::uint64_t RipPathLine = 0;

    std::uint64_t TagCount = 0;
    std::uint64_t SelectedNumber = 0;
    std::string Tagline;
    // The centring of the tagline (PadCount and the rest) is the display
    // files' own: see display/centring.h.
};

}  // namespace lumeko
