#!/bin/sh
# Builds the Debian package from a built tree, checks its metadata, unpacks
# it into a scratch root and runs the unpacked program on a scratch copy of
# the example BBS directory it ships.
#   package_deb.sh BUILD_DIR VERSION [EMULATOR]
# EMULATOR, a command and its options, runs the unpacked program when it is
# built for another processor.
set -eu
build_dir=$1
version=$2
emulator=${3:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumeko-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack -G DEB"
fi
set -- "$scratch"/out/lumeko_"$version"_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one package lumeko_${version}_*.deb"
deb=$1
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
[ "$(basename "$deb")" = "lumeko_${version}_${arch}.deb" ] || fail "$(basename "$deb") holds a program for $arch"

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

doc="$root/usr/share/doc/lumeko"
for file in usr/bin/lumeko usr/share/man/man1/lumeko.1 \
    usr/share/doc/lumeko/README.md usr/share/doc/lumeko/CHANGELOG.md \
    usr/share/doc/lumeko/examples/CONFIG.TAG usr/share/doc/lumeko/examples/lumeko.def; do
    [ -f "$root/$file" ] || fail "$file is not in the package"
done
# One version everywhere: the package's, the man page's and the program's.
grep -q "^\.TH LUMEKO 1 \"[^\"]*\" \"lumeko $version\"" "$root/usr/share/man/man1/lumeko.1" ||
    fail "the man page does not carry version $version"
said=$($emulator "$root/usr/bin/lumeko" --version)
[ "$said" = "lumeko $version" ] || fail "lumeko --version says '$said'"

cp -R "$doc/examples" "$scratch/bbs"
status=0
(cd "$scratch/bbs" && $emulator "$root/usr/bin/lumeko" </dev/null >"$scratch/console.txt" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/console.txt" >&2; fail "lumeko exited with status $status"; }
for file in TAGLINE.ASC TAGLINE.ANS TAGLINE.RIP; do
    [ -s "$scratch/bbs/$file" ] || fail "$file was not written"
done
# Every example tagline fits the frame, so the ASCII file has its full size.
size=$(wc -c <"$scratch/bbs/TAGLINE.ASC")
[ "$size" -eq 806 ] || fail "TAGLINE.ASC is $size bytes, expected 806"
echo "package lumeko $version unpacked and ran the example"
