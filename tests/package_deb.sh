#!/bin/sh
# Builds the Debian package from a built tree, checks its metadata and its
# files, unpacks it into a scratch root and runs the unpacked program on a
# scratch copy of the example BBS directory it ships.
set -eu
build_dir=$1
version=$2
. "$(dirname "$0")/packaging_lib.sh"

deb=$(make_package DEB "$build_dir")
[ "$deb" = "$scratch/out/lumeko_${version}_$(dpkg --print-architecture).deb" ] || fail "no package, or '$deb'"

expect_field() {
    value=$(dpkg-deb -f "$deb" "$1")
    case "$value" in
    $2) ;;
    *) fail "$1 is '$value', expected '$2'" ;;
    esac
}
expect_field Package lumeko
expect_field Version "$version"
expect_field Section utils
expect_field Depends '*libc6 (>= *)*'
expect_field Maintainer '?* <?*@?*>'
expect_field Description '?*'

dpkg-deb -c "$deb" | awk '{ sub(/^\.\//, "", $6); print $1, $2, $6 }' >"$scratch/listing"
expect_listing "$scratch/listing"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
expect_unpacked "$root" "$version"
echo "package lumeko $version unpacked and ran the example"
