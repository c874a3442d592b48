// SPDX-License-Identifier: MIT
#include "phases/tagline_as_drawn.h"

#include <string>
#include <utility>

namespace lumeko {

namespace {

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kSpace = 0x20;  // the bytes below it are the C0 controls
constexpr unsigned char kDelete = 0x7F;
constexpr char kPlaceholder = '?';

// The code must come in unsigned: where char is signed, 0x80 and up would be negative and pass as
// below a space.
bool is_control(unsigned char code) { return code < kSpace || code == kDelete; }

}  // namespace

std::string tagline_as_drawn(std::string tagline) {
    for (char& byte : tagline) {
        const auto code = static_cast<unsigned char>(byte);
        // Tested first, since is_control holds for a tab too.
        if (code == kTab) byte = ' ';
        else if (is_control(code)) byte = kPlaceholder;
    }
    return tagline;
}

DrawnTagline drawn_tagline(std::string tagline) {
    DrawnTagline drawn;
    // Gathered before tagline_as_drawn overwrites these bytes; ESC, tab, ESC leaves ESC, tab in
    // replaced.
    for (const char byte : tagline)
        if (is_control(static_cast<unsigned char>(byte)) && drawn.replaced.find(byte) == std::string::npos)
            drawn.replaced.push_back(byte);
    drawn.bytes = tagline_as_drawn(std::move(tagline));
    return drawn;
}

}  // namespace lumeko
