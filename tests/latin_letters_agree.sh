#!/bin/sh
# SPDX-License-Identifier: MIT
# The table of Latin letters is made from the Unicode Character Database:
# made again from it, it comes out byte for byte as committed.
#   latin_letters_agree.sh <src/dos> <UnicodeData.txt>
set -eu
dos_dir=$1
data=$2
[ -r "$data" ] || { echo "no $data: install Debian's unicode-data (scripts/setup-debian)" >&2; exit 1; }
made=$(mktemp)
trap 'rm -f "$made"' EXIT
sh "$dos_dir/latin_base_letters.sh" "$data" >"$made"
if ! cmp -s "$made" "$dos_dir/latin_base_letters.h"; then
    echo "latin_base_letters.h differs from what latin_base_letters.sh makes of $data:" >&2
    diff "$dos_dir/latin_base_letters.h" "$made" >&2 || true
    exit 1
fi
