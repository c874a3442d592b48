#!/bin/sh
# SPDX-License-Identifier: MIT
# Debian's own judge of a package: lintian must find no error and no
# warning in the .deb. Without lintian this fails rather than pass unseen.
set -eu
build_dir=$1
. "$(dirname "$0")/packaging_lib.sh"
need lintian lintian

deb=$(make_package DEB "$build_dir")
# lintian complains on standard error about running as root, which is
# what CI does; its findings go to standard output.
if ! lintian --fail-on error,warning --display-level '>=warning' --info "$deb" 2>"$scratch/lintian.err" \
        >"$scratch/lintian.out"; then
    cat "$scratch/lintian.out" "$scratch/lintian.err" >&2
    fail "lintian finds fault with $(basename "$deb")"
fi
cat "$scratch/lintian.out"
echo "lintian: no error or warning in $(basename "$deb")"
