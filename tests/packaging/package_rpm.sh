#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the .rpm from a built tree with Debian's rpmbuild, checks its
# metadata and, with rpm -qlp, that it holds the same files as the .deb;
# unpacks it with rpm2cpio and cpio, as on a machine without rpm's
# database, and runs the unpacked program, the one with the C library built
# in, on the example BBS directory.
set -eu
build_dir=$1
version=$2
. "$(dirname "$0")/packaging_lib.sh"
need rpmbuild rpm
need rpm2cpio rpm
need cpio cpio

rpm=$(make_package RPM "$build_dir")
[ "$rpm" = "$scratch/out/lumeko-$version-1.$(uname -m).rpm" ] || fail "no package, or '$rpm'"

expect_tag() {
    value=$(rpm -qp --qf "%{$1}" "$rpm")
    case "$value" in
    $2) ;;
    *) fail "$1 is '$value', expected '$2'" ;;
    esac
}
expect_tag NAME lumeko
expect_tag VERSION "$version"
expect_tag LICENSE MIT
expect_tag SUMMARY '?*'
expect_tag DESCRIPTION 'lumeko picks one line*'
# The program has the C library built in, so the package installs on any
# RPM system, whatever version of glibc it has, or none.
rpm -qp --requires "$rpm" >"$scratch/requires"
! grep -E 'GLIBC|GLIBCXX|^lib[^ ]*\.so' "$scratch/requires" >&2 || fail "the package requires the system's libraries"
# The licence stays installed even with rpm --excludedocs.
rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm" | grep -q '^[a-z]*l[a-z]* /usr/share/doc/lumeko/copyright$' ||
    fail "copyright is not marked as the licence"

rpm -qlpv "$rpm" | awk '{ sub(/^\//, "", $9); print $1, $3 "/" $4, $9 }' >"$scratch/listing"
expect_listing "$scratch/listing"

root="$scratch/root"
mkdir "$root"
rpm2cpio "$rpm" | (cd "$root" && cpio -idm --quiet) || fail "rpm2cpio | cpio could not unpack the package"
expect_self_contained "$root/usr/bin/lumeko"
expect_unpacked "$root" "$version"
echo "package lumeko-$version rpm unpacked and ran the example"
