#!/bin/sh
# SPDX-License-Identifier: MIT
# The man page must render without a single warning, the way `man -l` would
# show it: groff at its strictest, then mandoc's lint.
set -eu
page=$1
warnings=$(LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 "$page" 2>&1)
if [ -n "$warnings" ]; then
    printf 'groff warns about %s:\n%s\n' "$page" "$warnings" >&2
    exit 1
fi
mandoc -T lint -W warning "$page"
