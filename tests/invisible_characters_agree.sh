#!/bin/sh
# SPDX-License-Identifier: MIT
# The table of invisible and direction characters is made from the Unicode
# Character Database: made again from it, it comes out byte for byte as
# committed.
#   invisible_characters_agree.sh <src/base> <directory of the Unicode data>
set -eu
base_dir=$1
data=$2
for file in PropList.txt DerivedCoreProperties.txt UnicodeData.txt; do
    [ -r "$data/$file" ] || { echo "no $data/$file: install Debian's unicode-data (scripts/setup-debian)" >&2; exit 1; }
done
made=$(mktemp)
trap 'rm -f "$made"' EXIT
sh "$base_dir/invisible_characters.sh" "$data" >"$made"
if ! cmp -s "$made" "$base_dir/invisible_characters.h"; then
    echo "invisible_characters.h differs from what invisible_characters.sh makes of $data:" >&2
    diff "$base_dir/invisible_characters.h" "$made" >&2 || true
    exit 1
fi
