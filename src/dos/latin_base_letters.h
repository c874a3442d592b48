// SPDX-License-Identifier: MIT
#pragma once
// Made by latin_base_letters.sh from the Unicode Character Database
// (UnicodeData.txt); run it again rather than editing this file.
//
// The Latin letters with marks that code page 437 has no byte for, and the
// ASCII letter each of them is written with once the marks are taken
// off: the first character of its full canonical decomposition. A dot
// stands for a character whose decomposition starts with no ASCII letter
// (or that has none, such as the letters with a stroke).

namespace lumeko {

inline constexpr char32_t kLatinLettersFrom = 0x00C0;
inline constexpr char kLatinLetters[] =
    "AAAAAA.CEEEEIIII"  // U+00C0
    ".NOOOOO..UUUUY.."  // U+00D0
    "aaaaaa.ceeeeiiii"  // U+00E0
    ".nooooo..uuuuy.y"  // U+00F0
    "AaAaAaCcCcCcCcDd"  // U+0100
    "..EeEeEeEeEeGgGg"  // U+0110
    "GgGgHh..IiIiIiIi"  // U+0120
    "I...JjKk.LlLlLl."  // U+0130
    "...NnNnNn...OoOo"  // U+0140
    "Oo..RrRrRrSsSsSs"  // U+0150
    "SsTtTt..UuUuUuUu"  // U+0160
    "UuUuWwYyYZzZzZz."  // U+0170
    "................"  // U+0180
    "................"  // U+0190
    "Oo.............U"  // U+01A0
    "u..............."  // U+01B0
    ".............AaI"  // U+01C0
    "iOoUuUuUuUuUu.Aa"  // U+01D0
    "Aa....GgKkOoOo.."  // U+01E0
    "j...Gg..NnAa...."  // U+01F0
    "AaAaEeEeIiIiOoOo"  // U+0200
    "RrRrUuUuSsTt..Hh"  // U+0210
    "......AaEeOoOoOo"  // U+0220
    "OoYy............"  // U+0230
    "................"  // U+0240
    ;

inline constexpr char32_t kLatinExtendedAdditionalFrom = 0x1E00;
inline constexpr char kLatinExtendedAdditional[] =
    "AaBbBbBbCcDdDdDd"  // U+1E00
    "DdDdEeEeEeEeEeFf"  // U+1E10
    "GgHhHhHhHhHhIiIi"  // U+1E20
    "KkKkKkLlLlLlLlMm"  // U+1E30
    "MmMmNnNnNnNnOoOo"  // U+1E40
    "OoOoPpPpRrRrRrRr"  // U+1E50
    "SsSsSsSsSsTtTtTt"  // U+1E60
    "TtUuUuUuUuUuVvVv"  // U+1E70
    "WwWwWwWwWwXxXxYy"  // U+1E80
    "ZzZzZzhtwy......"  // U+1E90
    "AaAaAaAaAaAaAaAa"  // U+1EA0
    "AaAaAaAaEeEeEeEe"  // U+1EB0
    "EeEeEeEeIiIiOoOo"  // U+1EC0
    "OoOoOoOoOoOoOoOo"  // U+1ED0
    "OoOoUuUuUuUuUuUu"  // U+1EE0
    "UuYyYyYyYy......"  // U+1EF0
    ;

}  // namespace lumeko
