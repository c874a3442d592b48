// SPDX-License-Identifier: MIT
#pragma once
// Made by invisible_characters.sh from the Unicode Character Database
// (PropList.txt, DerivedCoreProperties.txt, UnicodeData.txt); run it
// again rather than editing this file.
//
// The characters a terminal or a log viewer shows as nothing, or that turn
// the text after them round or onto a new line: the direction controls
// (Bidi_Control), the default ignorable code points and the line and
// paragraph separators. A name holding one can look like another name.

namespace lumeko {

struct InvisibleRange {
    char32_t first;
    char32_t last;
};

// One range a line, as this script writes them.
// clang-format off
inline constexpr InvisibleRange kInvisibleCharacters[] = {
    {0x00AD, 0x00AD},
    {0x034F, 0x034F},
    {0x061C, 0x061C},
    {0x115F, 0x1160},
    {0x17B4, 0x17B5},
    {0x180B, 0x180F},
    {0x200B, 0x200F},
    {0x2028, 0x202E},
    {0x2060, 0x206F},
    {0x3164, 0x3164},
    {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFF8},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};
// clang-format on

}  // namespace lumeko
