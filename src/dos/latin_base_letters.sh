#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes latin_base_letters.h from the Unicode Character Database, so that
# the table can be checked against the data and made again:
#   src/dos/latin_base_letters.sh /usr/share/unicode/UnicodeData.txt > src/dos/latin_base_letters.h
# (Debian's unicode-data package has the file there.) For each character of
# U+00C0 to U+024F and U+1E00 to U+1EFF it takes the full canonical
# decomposition, the canonical mappings followed until none is left, and
# keeps the first character if it is an ASCII letter.
set -eu
data=${1:-/usr/share/unicode/UnicodeData.txt}

awk -F';' '
{ mapping[$1] = $6 }

# The first character of the full canonical decomposition of a code point,
# as four or more hex digits.
function first_of(code,    d) {
    d = mapping[code]
    while (d != "" && substr(d, 1, 1) != "<") {
        split(d, parts, " ")
        code = parts[1]
        d = mapping[code]
    }
    return code
}

function letter_of(code,    first, n) {
    first = first_of(code)
    if (length(first) != 4) return "."
    n = index("0123456789ABCDEF", substr(first, 3, 1)) * 16 + index("0123456789ABCDEF", substr(first, 4, 1)) - 17
    if (substr(first, 1, 2) != "00") return "."
    if ((n >= 65 && n <= 90) || (n >= 97 && n <= 122)) return sprintf("%c", n)
    return "."
}

function block(name, from, to,    n, row) {
    printf "inline constexpr char %s[] =\n", name
    for (n = from; n <= to; n += 16) {
        row = ""
        for (i = n; i < n + 16; ++i) row = row letter_of(sprintf("%04X", i))
        printf "    \"%s\"  // U+%04X\n", row, n
    }
    printf "    ;\n"
}

END {
    print "// SPDX-License-Identifier: MIT"
    print "#pragma once"
    print "// Made by latin_base_letters.sh from the Unicode Character Database"
    print "// (UnicodeData.txt); run it again rather than editing this file."
    print "//"
    print "// The Latin letters with marks that code page 437 has no byte for, and the"
    print "// ASCII letter each of them is written with once the marks are taken"
    print "// off: the first character of its full canonical decomposition. A dot"
    print "// stands for a character whose decomposition starts with no ASCII letter"
    print "// (or that has none, such as the letters with a stroke)."
    print ""
    print "namespace lumeko {"
    print ""
    print "inline constexpr char32_t kLatinLettersFrom = 0x00C0;"
    block("kLatinLetters", 192, 591)
    print ""
    print "inline constexpr char32_t kLatinExtendedAdditionalFrom = 0x1E00;"
    block("kLatinExtendedAdditional", 7680, 7935)
    print ""
    print "}  // namespace lumeko"
}
' "$data"
