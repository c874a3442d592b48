#!/bin/sh
# SPDX-License-Identifier: MIT
# A sysop reads the README in five minutes: at most 1,600 words, counted as
# `wc -w` counts them (code blocks and tables included). What a developer
# needs goes to docs/, every rule to the man page.
#   readme_length.sh SOURCE_DIR
set -eu
limit=1600
words=$(wc -w <"$1/README.md")
if [ "$words" -gt "$limit" ]; then
    echo "README.md has $words words, more than the $limit a sysop reads in five minutes" >&2
    exit 1
fi
echo "README.md: $words words of at most $limit"
