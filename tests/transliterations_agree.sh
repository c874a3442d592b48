#!/bin/sh
# SPDX-License-Identifier: MIT
# The transliteration tables are what ICU makes of every code point of
# their blocks: made again with the installed uconv, both come out byte for
# byte as committed. Made with another ICU, they are made anew on purpose.
#   transliterations_agree.sh <source directory>
set -eu
source_dir=$1
program_header=$source_dir/src/dos/transliterations.h
fuzz_header=$source_dir/fuzz/icu_transliterations.h
command -v uconv >/dev/null || { echo "no uconv: install Debian's icu-devtools (scripts/setup-debian)" >&2; exit 1; }

installed=$(uconv --version | sed -n 's/.*ICU \([0-9][0-9.]*\).*/\1/p')
made_with=$(sed -n 's/.* with ICU \([0-9][0-9.]*\) .*/\1/p' "$program_header")
if [ "$installed" != "$made_with" ]; then
    echo "transliterations.h was made with ICU $made_with, but ICU $installed is installed:" >&2
    echo "run src/dos/transliterations.sh and review the diff" >&2
    exit 1
fi

made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
sh "$source_dir/src/dos/transliterations.sh" "$made/transliterations.h" "$made/icu_transliterations.h"
status=0
for pair in "$program_header:$made/transliterations.h" "$fuzz_header:$made/icu_transliterations.h"; do
    committed=${pair%%:*}
    remade=${pair#*:}
    if ! cmp -s "$committed" "$remade"; then
        echo "$committed differs from what transliterations.sh makes with ICU $installed:" >&2
        diff "$committed" "$remade" >&2 || true
        status=1
    fi
done
exit $status
