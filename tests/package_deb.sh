#!/bin/sh
# Builds the Debian package from a built tree, checks its metadata, unpacks
# it into a scratch root and runs the unpacked program on a scratch copy of
# the example BBS directory it ships.
set -eu
build_dir=$1
version=$2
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
deb="$scratch/out/lumeko_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb"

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

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
doc="$root/usr/share/doc/lumeko"
for file in usr/bin/lumeko usr/share/man/man1/lumeko.1 \
    usr/share/doc/lumeko/README.md usr/share/doc/lumeko/CHANGELOG.md \
    usr/share/doc/lumeko/examples/CONFIG.TAG usr/share/doc/lumeko/examples/lumeko.def; do
    [ -f "$root/$file" ] || fail "$file is not in the package"
done
# One version everywhere: the package's, the man page's and the program's.
grep -q "^\.TH LUMEKO 1 \"[^\"]*\" \"lumeko $version\"" "$root/usr/share/man/man1/lumeko.1" ||
    fail "the man page does not carry version $version"
said=$("$root/usr/bin/lumeko" --version | head -n 1)
[ "$said" = "lumeko $version" ] || fail "lumeko --version says '$said'"

cp -R "$doc/examples" "$scratch/bbs"
status=0
(cd "$scratch/bbs" && "$root/usr/bin/lumeko" </dev/null >"$scratch/console.txt" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/console.txt" >&2; fail "lumeko exited with status $status"; }
for file in TAGLINE.ASC TAGLINE.ANS TAGLINE.RIP; do
    [ -s "$scratch/bbs/$file" ] || fail "$file was not written"
done
# Every example tagline fits the frame, so the ASCII file has its full size.
size=$(wc -c <"$scratch/bbs/TAGLINE.ASC")
[ "$size" -eq 806 ] || fail "TAGLINE.ASC is $size bytes, expected 806"
echo "package lumeko $version unpacked and ran the example"
