#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package from a built tree, checks its metadata and its
# files, unpacks it into a scratch root and runs the unpacked program on a
# scratch copy of the example BBS directory it ships.
#   package_deb.sh BUILD_DIR VERSION [EMULATOR]
# EMULATOR, a command and its options, runs the unpacked program when it is
# built for another processor.
set -eu
build_dir=$1
version=$2
emulator=${3:-}
. "$(dirname "$0")/packaging_lib.sh"

deb=$(make_package DEB "$build_dir")
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
# The architecture, in the field and the file name, is the one of the
# program inside, whatever machine built it.
case $(file -b "$root/usr/bin/lumeko") in
*x86-64*) arch=amd64 ;;
*aarch64*) arch=arm64 ;;
*32-bit*ARM*) arch=armhf ;;
*80386*) arch=i386 ;;
*) fail "usr/bin/lumeko is not for a known processor: $(file -b "$root/usr/bin/lumeko")" ;;
esac
[ "$deb" = "$scratch/out/lumeko_${version}_${arch}.deb" ] || fail "$(basename "$deb") holds a program for $arch"

expect_field() {
    value=$(dpkg-deb -f "$deb" "$1")
    case "$value" in
    $2) ;;
    *) fail "$1 is '$value', expected '$2'" ;;
    esac
}
expect_field Package lumeko
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section utils
expect_field Depends '*libc6 (>= *)*'
expect_field Maintainer '?* <?*@?*>'
expect_field Description '?*'

dpkg-deb -c "$deb" | awk '{ sub(/^\.\//, "", $6); print $1, $2, $6 }' >"$scratch/listing"
expect_listing "$scratch/listing"
expect_unpacked "$root" "$version" "$emulator"
echo "package lumeko $version unpacked and ran the example"
