// SPDX-License-Identifier: MIT
#pragma once
// The tagline as callers are shown it: no byte of it may drive their
// terminal. A tag file is often somebody else's text, and an ESC, a
// backspace or the BBS's own Ctrl-A codes written into a display file act
// on every caller's screen.

#include <string>

namespace lumeko {

// A tab becomes one space and every other control byte (below 0x20, and
// DEL) a "?", each keeping its one column; bytes 0x80 to 0xFF are code
// page 437 characters and stay as they are.
std::string tagline_as_drawn(std::string tagline);

// The same, told as what it did, so that a check of a tag file reports
// what a run then draws.
struct DrawnTagline {
    std::string bytes;  // as above
    // Each control byte it replaced, the tab included, once, in the order
    // they first stand.
    std::string replaced;
};
DrawnTagline drawn_tagline(std::string tagline);

}  // namespace lumeko
