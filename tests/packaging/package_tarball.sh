#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the portable tarball from a built tree and checks its name and
# files, that its program asks for no loader and no shared library, and
# that it runs the example: on this machine's processor in an empty root
# holding nothing but the program and the example (no /dev, no /proc, no
# C library, no /etc), as on a system whose C library is not glibc; for
# another processor under the emulator.
#   package_tarball.sh BUILD_DIR VERSION [EMULATOR]
set -eu
build_dir=$1
version=$2
emulator=${3:-}
. "$(dirname "$0")/packaging_lib.sh"

tarball=$(make_package TGZ "$build_dir")
mkdir "$scratch/unpacked"
tar -C "$scratch/unpacked" -xzf "$tarball"
top=$(ls "$scratch/unpacked")
case $(file -b "$scratch/unpacked/$top/lumeko") in
*x86-64*) arch=x86_64 ;;
*aarch64*) arch=aarch64 ;;
*32-bit*ARM*) arch=armhf ;;
*) fail "lumeko is not for a known processor: $(file -b "$scratch/unpacked/$top/lumeko")" ;;
esac
[ "$(basename "$tarball")" = "lumeko-$version-linux-$arch.tar.gz" ] ||
    fail "$(basename "$tarball") holds a program for $arch"
[ "$top" = "lumeko-$version-linux-$arch" ] || fail "the tarball unpacks into '$top'"

tar -tvzf "$tarball" | awk '{ print $1, $2, $6 }' | grep '^-' | sort -k 3 >"$scratch/files"
sed "s|@|$top|" >"$scratch/expected" <<'LIST'
-rw-r--r-- root/root @/LICENSE
-rw-r--r-- root/root @/README.md
-rw-r--r-- root/root @/examples/CONFIG.TAG
-rw-r--r-- root/root @/examples/lumeko.crontab
-rw-r--r-- root/root @/examples/lumeko.def
-rw-r--r-- root/root @/examples/lumeko.service
-rw-r--r-- root/root @/examples/lumeko.timer
-rwxr-xr-x root/root @/lumeko
-rw-r--r-- root/root @/lumeko.1
LIST
sort -k 3 "$scratch/expected" | diff -u - "$scratch/files" >&2 ||
    fail "the tarball's files differ from the expected ones (- expected, + in the tarball)"

program="$scratch/unpacked/$top/lumeko"
expect_self_contained "$program"
grep -q "^\.TH LUMEKO 1 \"[^\"]*\" \"lumeko $version\"" "$scratch/unpacked/$top/lumeko.1" ||
    fail "the man page does not carry version $version"

# The run's console and display files, checked the same way wherever it ran.
expect_example_run() {  # STATUS BBS_DIR
    [ "$1" -eq 0 ] || { cat "$scratch/console.txt" >&2; fail "lumeko exited with status $1"; }
    grep -q '^Thanks For Using Lumeko' "$scratch/console.txt" || { cat "$scratch/console.txt" >&2; fail "no closing line"; }
    for file in TAGLINE.ASC TAGLINE.ANS TAGLINE.RIP; do
        [ -s "$2/$file" ] || fail "$file was not written"
    done
    size=$(wc -c <"$2/TAGLINE.ASC")
    [ "$size" -eq 806 ] || fail "TAGLINE.ASC is $size bytes, expected 806"
}

status=0
if [ -n "$emulator" ]; then
    cp -R "$scratch/unpacked/$top/examples" "$scratch/bbs"
    (cd "$scratch/bbs" && $emulator "$program" </dev/null >"$scratch/console.txt" 2>&1) || status=$?
    expect_example_run "$status" "$scratch/bbs"
    echo "$(basename "$tarball"): self-contained, ran the example under $emulator"
    exit 0
fi

# The empty root: the program at its top, the example's CONFIG.TAG and tag
# file in /bbs, nothing else. A user namespace lets anyone enter it; root
# where namespaces are not allowed (some containers) enters it as root.
need unshare util-linux
empty="$scratch/empty-root"
mkdir -p "$empty/bbs"
cp "$program" "$empty/lumeko"
cp "$scratch/unpacked/$top/examples/CONFIG.TAG" "$scratch/unpacked/$top/examples/lumeko.def" "$empty/bbs/"
if unshare -r -m true 2>/dev/null; then
    enter="unshare -r -m"
elif [ "$(id -u)" -eq 0 ]; then
    enter="unshare"
else
    fail "no user namespace to enter the empty root with, and not root"
fi
$enter --root="$empty" --wd=/bbs /lumeko </dev/null >"$scratch/console.txt" 2>&1 || status=$?
expect_example_run "$status" "$empty/bbs"
leftovers=$(cd "$empty" && find . ! -path . ! -path ./lumeko ! -path ./bbs ! -path './bbs/*')
[ -z "$leftovers" ] || fail "the run left files outside /bbs: $leftovers"
echo "$(basename "$tarball"): self-contained, ran the example in an empty root"
