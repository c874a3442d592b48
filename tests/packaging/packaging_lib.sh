# SPDX-License-Identifier: MIT
# Shared by the package tests (sourced): a scratch directory, the package
# built from a built tree, and the checks that hold for the .deb and the
# .rpm alike, so both are held to the same list of files.

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumeko-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A tool the test cannot do without; scripts/setup-debian installs it.
need() {
    command -v "$1" >/dev/null 2>&1 ||
        fail "$1 is not installed (Debian package $2; scripts/setup-debian installs it)"
}

# make_package GENERATOR BUILD_DIR: builds the package into $scratch/out and
# prints its path.
make_package() {
    if ! cpack -G "$1" --config "$2/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack-$1.log" 2>&1; then
        cat "$scratch/cpack-$1.log" >&2
        fail "cpack -G $1"
    fi
    case $1 in
    TGZ) extension=tar.gz ;;
    *) extension=$(echo "$1" | tr A-Z a-z) ;;
    esac
    find "$scratch/out" -maxdepth 1 -type f -name "lumeko*.$extension"
}

# Every regular file a package holds, with its mode and owner, as
# "MODE OWNER/GROUP PATH" lines from the package's own listing.
expected_files() {
    cat <<'LIST'
-rwxr-xr-x root/root usr/bin/lumeko
-rw-r--r-- root/root usr/share/doc/lumeko/README.md
-rw-r--r-- root/root usr/share/doc/lumeko/changelog.gz
-rw-r--r-- root/root usr/share/doc/lumeko/copyright
-rw-r--r-- root/root usr/share/doc/lumeko/docs/tagline-ansi.png
-rw-r--r-- root/root usr/share/doc/lumeko/docs/tagline-ascii.png
-rw-r--r-- root/root usr/share/doc/lumeko/docs/tagline-ascii.txt
-rw-r--r-- root/root usr/share/doc/lumeko/docs/tagline-wrapped.png
-rw-r--r-- root/root usr/share/doc/lumeko/docs/tagline-wrapped.txt
-rw-r--r-- root/root usr/share/doc/lumeko/examples/CONFIG.TAG
-rw-r--r-- root/root usr/share/doc/lumeko/examples/lumeko.crontab
-rw-r--r-- root/root usr/share/doc/lumeko/examples/lumeko.def
-rw-r--r-- root/root usr/share/doc/lumeko/examples/lumeko.service
-rw-r--r-- root/root usr/share/doc/lumeko/examples/lumeko.timer
-rw-r--r-- root/root usr/share/man/man1/lumeko.1.gz
LIST
}

# expect_listing LISTING_FILE: the package's files are exactly the expected
# ones, and each directory it holds is root's with the usual mode.
expect_listing() {
    grep '^-' "$1" | sort -k 3 >"$scratch/files"
    if ! expected_files | diff -u - "$scratch/files" >"$scratch/files.diff"; then
        cat "$scratch/files.diff" >&2
        fail "the package's files differ from the expected ones (- expected, + in the package)"
    fi
    if grep -v '^-' "$1" | grep -v '^drwxr-xr-x root/root ' >"$scratch/odd"; then
        cat "$scratch/odd" >&2
        fail "entries other than the expected files and plain directories"
    fi
}

# expect_unpacked ROOT VERSION: the unpacked package's man page and program
# carry VERSION, and the program runs on a scratch copy of the example BBS
# directory it ships.
expect_unpacked() {  # ROOT VERSION [EMULATOR]
    root=$1
    version=$2
    run_with=${3:-}
    zcat "$root/usr/share/man/man1/lumeko.1.gz" | grep -q "^\.TH LUMEKO 1 \"[^\"]*\" \"lumeko $version\"" ||
        fail "the man page does not carry version $version"
    said=$($run_with "$root/usr/bin/lumeko" --version | head -n 1)
    [ "$said" = "lumeko $version (display files: Lumeko 1.1B)" ] || fail "lumeko --version says '$said'"

    rm -rf "$scratch/bbs"
    cp -R "$root/usr/share/doc/lumeko/examples" "$scratch/bbs"
    status=0
    (cd "$scratch/bbs" && $run_with "$root/usr/bin/lumeko" </dev/null >"$scratch/console.txt" 2>&1) || status=$?
    [ "$status" -eq 0 ] || { cat "$scratch/console.txt" >&2; fail "lumeko exited with status $status"; }
    for file in TAGLINE.ASC TAGLINE.ANS TAGLINE.RIP; do
        [ -s "$scratch/bbs/$file" ] || fail "$file was not written"
    done
    # Every example tagline fits the frame, so the ASCII file has its full size.
    size=$(wc -c <"$scratch/bbs/TAGLINE.ASC")
    [ "$size" -eq 806 ] || fail "TAGLINE.ASC is $size bytes, expected 806"
}

# expect_self_contained PROGRAM: a program with the C library built in asks
# for no loader (no INTERP header) and for no shared library (no NEEDED
# entry), so it runs on any Linux whatever C library it has.
expect_self_contained() {
    need readelf binutils
    readelf -lW "$1" >"$scratch/headers" 2>&1 || { cat "$scratch/headers" >&2; fail "readelf cannot read $1"; }
    ! grep -w INTERP "$scratch/headers" >&2 || fail "$1 asks for a loader"
    readelf -dW "$1" >"$scratch/dynamic" 2>&1
    ! grep -w NEEDED "$scratch/dynamic" >&2 || fail "$1 needs shared libraries"
}
