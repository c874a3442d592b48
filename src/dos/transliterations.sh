#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes transliterations.h, and the fuzz pipeline's own copy of the same
# data, from Unicode's CLDR transliteration as ICU applies it, so that the
# table can be checked against ICU and made again with one command:
#   src/dos/transliterations.sh [program header] [fuzz header]
# (Debian's icu-devtools has uconv; the defaults are this script's
# transliterations.h and fuzz/icu_transliterations.h.) Every code point of
# the blocks below goes through `uconv -x 'Any-Latin; Latin-ASCII'` alone,
# one a line, in a single uconv run.
#
# The program's table keeps, for each code point, the ASCII text ICU makes
# of it, its spaces at either end taken off (ICU writes " 1/3" for the
# vulgar fraction), or a single space where the text is spaces alone; a
# code point ICU leaves alone, or turns into anything but ASCII, has no
# text. The fuzz header lists the ASCII texts as ICU wrote them.
set -eu
here=$(dirname "$0")
program_header=${1:-$here/transliterations.h}
fuzz_header=${2:-$here/../../fuzz/icu_transliterations.h}

# Latin-1 Supplement to IPA Extensions and Spacing Modifier Letters; Greek
# and Coptic, Cyrillic, Cyrillic Supplement; Latin Extended Additional and
# Greek Extended; General Punctuation; Letterlike Symbols, Number Forms and
# Arrows. Adjacent blocks make one range.
ranges="0080-02FF 0370-052F 1E00-1FFF 2000-206F 2100-21FF"

icu_version=$(uconv --version | sed -n 's/.*ICU \([0-9][0-9.]*\).*/\1/p')
[ -n "$icu_version" ] || { echo "transliterations.sh: no ICU version in uconv --version" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# The code points in hex, one a line, then each as UTF-8.
for range in $ranges; do
    printf '%s\n' "$range"
done | awk -F- '
function hex(digits,    n, i) {
    n = 0
    for (i = 1; i <= length(digits); ++i) n = n * 16 + index("0123456789ABCDEF", substr(digits, i, 1)) - 1
    return n
}
{ for (n = hex($1); n <= hex($2); ++n) printf "%04X\n", n }
' >"$work/points"

awk '
function hex(digits,    n, i) {
    n = 0
    for (i = 1; i <= length(digits); ++i) n = n * 16 + index("0123456789ABCDEF", substr(digits, i, 1)) - 1
    return n
}
{
    n = hex($0)
    if (n < 2048) printf "%c%c\n", 192 + int(n / 64), 128 + n % 64
    else printf "%c%c%c\n", 224 + int(n / 4096), 128 + int(n / 64) % 64, 128 + n % 64
}
' "$work/points" >"$work/characters"

uconv -f utf-8 -t utf-8 -x 'Any-Latin; Latin-ASCII' "$work/characters" >"$work/texts"
if [ "$(wc -l <"$work/points")" -ne "$(wc -l <"$work/texts")" ]; then
    echo "transliterations.sh: uconv gave another number of lines than it was given" >&2
    exit 1
fi

awk -v ranges="$ranges" -v icu="$icu_version" -v program="$program_header" -v fuzz="$fuzz_header" '
function hex(digits,    n, i) {
    n = 0
    for (i = 1; i <= length(digits); ++i) n = n * 16 + index("0123456789ABCDEF", substr(digits, i, 1)) - 1
    return n
}

# As a C++ string literal holds it; "\?" keeps "??!" from reading as a
# trigraph.
function escaped(text,    out, i, c) {
    out = ""
    for (i = 1; i <= length(text); ++i) {
        c = substr(text, i, 1)
        out = out (c == "\\" || c == "\"" || c == "?" ? "\\" : "") c
    }
    return out
}

function trimmed(text) {
    if (text ~ /^ +$/) return " "
    sub(/^ +/, "", text)
    sub(/ +$/, "", text)
    return text
}

NR == FNR { point[NR] = $0; next }
{
    # ASCII that shows, other than the character itself (every code point
    # here is above ASCII, so any ASCII text differs from it).
    raw[FNR] = $0
    kept[FNR] = $0 != "" && $0 ~ /^[ -~]+$/
}

END {
    count = FNR
    print "// SPDX-License-Identifier: MIT" >program
    print "#pragma once" >program
    print "// Made by transliterations.sh with ICU " icu " from Unicode CLDR'"'"'s" >program
    print "// transliteration Any-Latin; Latin-ASCII; run it again rather than" >program
    print "// editing this file." >program
    print "//" >program
    print "// The plain ASCII a reader would write for a character code page 437" >program
    print "// lacks: a Latin letter with or without marks, a Greek or Cyrillic" >program
    print "// letter, a fraction, an arrow. Code point i of the blocks, counted" >program
    print "// across them in order, has the text kTransliterations[kStarts[i]] up" >program
    print "// to kStarts[i + 1]; an empty one means none." >program
    print "" >program
    print "#include <cstdint>" >program
    print "" >program
    print "namespace lumeko::transliteration {" >program
    print "" >program
    print "struct Block {" >program
    print "    char32_t first;" >program
    print "    char32_t last;" >program
    print "};" >program
    print "" >program
    print "// clang-format off" >program
    print "inline constexpr Block kBlocks[] = {" >program
    n = split(ranges, parts, " ")
    for (i = 1; i <= n; ++i) {
        split(parts[i], bounds, "-")
        printf "    {0x%s, 0x%s},\n", bounds[1], bounds[2] >program
    }
    print "};" >program
    print "" >program

    start = 0
    printf "inline constexpr std::uint16_t kStarts[] = {" >program
    for (i = 1; i <= count; ++i) {
        if ((i - 1) % 16 == 0) printf "\n    /* U+%s */", point[i] >program
        printf " %d,", start >program
        if (kept[i]) start += length(trimmed(raw[i]))
    }
    printf "\n    %d,\n};\n\n", start >program

    print "inline constexpr char kTransliterations[] =" >program
    row = ""
    for (i = 1; i <= count; ++i) {
        if (kept[i]) row = row trimmed(raw[i])
        if (i % 16 == 0 || i == count) {
            printf "    \"%s\"  // U+%s\n", escaped(row), point[i - (i - 1) % 16] >program
            row = ""
        }
    }
    print "    ;" >program
    print "// clang-format on" >program
    print "" >program
    print "}  // namespace lumeko::transliteration" >program

    print "// SPDX-License-Identifier: MIT" >fuzz
    print "#pragma once" >fuzz
    print "// Made by src/dos/transliterations.sh with ICU " icu ": run it again rather" >fuzz
    print "// than editing this file." >fuzz
    print "//" >fuzz
    print "// What `uconv -x '"'"'Any-Latin; Latin-ASCII'"'"'` writes for each code point of" >fuzz
    print "// the transliterated blocks alone, where that is ASCII and not empty, as" >fuzz
    print "// it wrote it: the fuzz pipeline works out the tagline from these by the" >fuzz
    print "// rules, apart from the program'"'"'s own table." >fuzz
    print "" >fuzz
    print "#include <utility>" >fuzz
    print "" >fuzz
    print "namespace lumeko_fuzz {" >fuzz
    print "" >fuzz
    print "// clang-format off" >fuzz
    print "inline constexpr std::pair<char32_t, const char*> kIcuTransliterations[] = {" >fuzz
    for (i = 1; i <= count; ++i)
        if (kept[i]) printf "    {0x%s, \"%s\"},\n", point[i], escaped(raw[i]) >fuzz
    print "};" >fuzz
    print "// clang-format on" >fuzz
    print "" >fuzz
    print "}  // namespace lumeko_fuzz" >fuzz
}
' "$work/points" "$work/texts"
