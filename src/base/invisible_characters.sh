#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes invisible_characters.h from the Unicode Character Database, so that
# the table can be checked against the data and made again:
#   src/base/invisible_characters.sh /usr/share/unicode > src/base/invisible_characters.h
# (Debian's unicode-data package has the files there.) It takes every code
# point with the property Bidi_Control (PropList.txt) or
# Default_Ignorable_Code_Point (DerivedCoreProperties.txt), and the line and
# paragraph separators (general category Zl and Zp in UnicodeData.txt), and
# writes them as ranges in ascending order.
set -eu
data=${1:-/usr/share/unicode}

awk -F';' '
function hex(digits,    n, i) {
    n = 0
    for (i = 1; i <= length(digits); ++i) n = n * 16 + index("0123456789ABCDEF", substr(digits, i, 1)) - 1
    return n
}

function trimmed(text) {
    sub(/#.*/, "", text)
    gsub(/[ \t]/, "", text)
    return text
}

# A line of PropList.txt or DerivedCoreProperties.txt: "0600..0605 ; Name # ..."
function mark_property(wanted,    range, bounds, n, first, last) {
    if (trimmed($2) != wanted) return
    range = trimmed($1)
    n = split(range, bounds, "\\.\\.")
    first = hex(bounds[1])
    last = n == 2 ? hex(bounds[2]) : first
    for (; first <= last; ++first) marked[first] = 1
}

FILENAME ~ /PropList\.txt$/ { mark_property("Bidi_Control") }
FILENAME ~ /DerivedCoreProperties\.txt$/ { mark_property("Default_Ignorable_Code_Point") }
FILENAME ~ /UnicodeData\.txt$/ && ($3 == "Zl" || $3 == "Zp") { marked[hex($1)] = 1 }

END {
    print "// SPDX-License-Identifier: MIT"
    print "#pragma once"
    print "// Made by invisible_characters.sh from the Unicode Character Database"
    print "// (PropList.txt, DerivedCoreProperties.txt, UnicodeData.txt); run it"
    print "// again rather than editing this file."
    print "//"
    print "// The characters a terminal or a log viewer shows as nothing, or that turn"
    print "// the text after them round or onto a new line: the direction controls"
    print "// (Bidi_Control), the default ignorable code points and the line and"
    print "// paragraph separators. A name holding one can look like another name."
    print ""
    print "namespace lumeko {"
    print ""
    print "struct InvisibleRange {"
    print "    char32_t first;"
    print "    char32_t last;"
    print "};"
    print ""
    print "// One range a line, as this script writes them."
    print "// clang-format off"
    print "inline constexpr InvisibleRange kInvisibleCharacters[] = {"
    for (n = 0; n <= 1114111; ++n) {
        if (!(n in marked)) continue
        first = n
        while ((n + 1) in marked) ++n
        printf "    {0x%04X, 0x%04X},\n", first, n
    }
    print "};"
    print "// clang-format on"
    print ""
    print "}  // namespace lumeko"
}
' "$data/PropList.txt" "$data/DerivedCoreProperties.txt" "$data/UnicodeData.txt"
