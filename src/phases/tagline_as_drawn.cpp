// SPDX-License-Identifier: MIT
#include "phases/tagline_as_drawn.h"

#include <string>

namespace lumeko {

namespace {

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kSpace = 0x20;  // the bytes below it are the C0 controls
constexpr unsigned char kDelete = 0x7F;
constexpr char kPlaceholder = '?';

}  // namespace

std::string tagline_as_drawn(std::string tagline) {
    for (char& byte : tagline) {
        const auto code = static_cast<unsigned char>(byte);
        if (code == kTab) byte = ' ';
        else if (code < kSpace || code == kDelete) byte = kPlaceholder;
    }
    return tagline;
}

}  // namespace lumeko
