// SPDX-License-Identifier: MIT
#pragma once
// Centres a row of the tagline of the day in the 76 columns inside the
// ASCII box's panel, and picks the piece of border that closes it. The
// ASCII and ANSI files both use the result; the RIP file places its text
// itself.

#include <cstdint>
#include <string>

namespace lumeko {

// Where the tagline sits in its row: PadCount - 1 blanks on each side, and
// the piece of border that closes the row.
struct Centring {
    std::int16_t PadCount = 0;
    std::string PadText;
    std::string PaddedTagline;
    std::string ClosingPiece;
};

// A tagline so long that PadCount would not fit in 16 bits is a RunFailure.
Centring centre_tagline(const std::string& tagline);

}  // namespace lumeko
