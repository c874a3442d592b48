// SPDX-License-Identifier: MIT
#pragma once
// UTF-8 as today's editors save it, read strictly: only the shortest form
// of each character, no surrogate halves, nothing above U+10FFFF. A byte
// string that is not UTF-8 by these rules is taken for code page 437.

#include <cstddef>
#include <optional>
#include <string_view>

namespace lumeko {

struct Utf8Character {
    char32_t code_point;
    std::size_t length;  // 1 to 4 bytes
};

// The character the bytes start with, or nothing when they do not start
// with a well-formed one (or are empty).
std::optional<Utf8Character> utf8_character_at(std::string_view bytes);

// Whether the locale a program was started in takes UTF-8, read as the
// locale rules read the environment: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty decides, and it takes UTF-8 when its
// codeset (after the '.', up to any '@modifier') is "UTF-8" or "utf8" in
// any case. Each argument is the variable's value, null when unset.
bool locale_takes_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace lumeko
