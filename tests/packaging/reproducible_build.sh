#!/bin/sh
# SPDX-License-Identifier: MIT
# Two builds of one commit make the same packages (the .deb, the .rpm and
# the portable tarball) byte for byte: one in the
# source tree, with the time stamp the packaging takes by itself; the other
# from the source tarball unpacked elsewhere, built in a directory of
# another name and length, under umask 002, with SOURCE_DATE_EPOCH set
# as a packager would. Neither the program nor the packages hold a build
# path, the machine's name or the builder's name, and every time stamp in
# them is the last commit's. Only the program is built, not the tests.
set -eu
source_dir=$(cd "$1" && pwd)
version=$2
. "$(dirname "$0")/packaging_lib.sh"
need rpmbuild rpm
need rpm2cpio rpm
need cpio cpio

# The tarball is of the working tree as it stands, committed or not; a
# tree that is itself an unpacked tarball is copied instead.
second="$scratch/elsewhere"
mkdir "$second"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    epoch=$(git -C "$source_dir" log -1 --format=%ct)
    # stash create makes a commit of the tree, without touching it, and
    # nothing when the tree is clean; the name is only for that commit.
    tree=$(git -C "$source_dir" -c user.name=lumeko-test -c user.email=lumeko-test@invalid stash create)
    tarball=$("$source_dir/scripts/source-tarball" "$scratch" "${tree:-HEAD}")
    if tar tzf "$tarball" | grep -E '(^|/)(build[^/]*|_CPack_Packages|\.git)/|(^|/)(crash|leak|oom|timeout)-' \
            >"$scratch/strays"; then
        cat "$scratch/strays" >&2
        fail "the source tarball holds files that are no source"
    fi
    tar -C "$second" -xzf "$tarball"
    second_source="$second/lumeko-$version"
else
    epoch=$(cat "$source_dir/cmake/source-date-epoch")
    second_source="$second/lumeko"
    mkdir "$second_source"
    tar -C "$source_dir" --exclude='./build*' -cf - . | tar -C "$second_source" -xf -
fi

# build SOURCE BUILD_DIR UMASK [ENV...]: the programs and the packages.
# cpack runs under the usual umask 022 whatever the build's, as it gives
# the .deb's outer archive members the modes the umask leaves.
build() {
    src=$1
    dir=$2
    build_umask=$3
    shift 3
    log="$dir.log"
    {
        (umask "$build_umask" &&
            env "$@" cmake -S "$src" -B "$dir" -DLUMEKO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
            env "$@" cmake --build "$dir" -j"$(nproc)") &&
            (umask 022 &&
                env "$@" cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$dir/out" &&
                env "$@" cpack -G RPM --config "$dir/CPackConfig.cmake" -B "$dir/out" &&
                env "$@" cpack -G TGZ --config "$dir/CPackConfig.cmake" -B "$dir/out")
    } >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "building in $dir"; }
}
one="$scratch/one"
two="$scratch/build-two-in-a-longer-path"
build "$source_dir" "$one" 022 -u SOURCE_DATE_EPOCH
build "$second_source" "$two" 002 SOURCE_DATE_EPOCH="$epoch"

deb="lumeko_${version}_$(dpkg --print-architecture).deb"
rpm="lumeko-$version-1.$(uname -m).rpm"
tarball="lumeko-$version-linux-$(uname -m).tar.gz"
for package in "$deb" "$rpm" "$tarball"; do
    [ -f "$one/out/$package" ] || fail "no $package in $one/out"
    if ! cmp "$one/out/$package" "$two/out/$package"; then
        # Say which of the files inside differ, to start the search from.
        for b in one two; do
            eval dir=\$$b
            mkdir "$scratch/$b-$package"
            case "$package" in
            *.deb) dpkg-deb -R "$dir/out/$package" "$scratch/$b-$package" ;;
            *.rpm) rpm2cpio "$dir/out/$package" | (cd "$scratch/$b-$package" && cpio -idm --quiet) ;;
            *.tar.gz) tar -C "$scratch/$b-$package" -xzf "$dir/out/$package" ;;
            esac
        done
        diff -r "$scratch/one-$package" "$scratch/two-$package" >&2 || true
        fail "the two builds made different $package"
    fi
done

# Unpacked, so that compressed contents are searched too.
dpkg-deb -R "$one/out/$deb" "$scratch/deb-files"
mkdir "$scratch/rpm-files"
rpm2cpio "$one/out/$rpm" | (cd "$scratch/rpm-files" && cpio -idm --quiet)
mkdir "$scratch/tarball-files"
tar -C "$scratch/tarball-files" -xzf "$one/out/$tarball"
zcat "$scratch/deb-files/usr/share/man/man1/lumeko.1.gz" "$scratch/deb-files/usr/share/doc/lumeko/changelog.gz" \
    >"$scratch/deb-files/uncompressed"
traces="$source_dir $scratch"
# root owns the packages' files by design, and a short machine name would
# match at random; rpm's build host is checked by name below.
[ "$(id -un)" = root ] || traces="$traces $(id -un)"
machine=$(uname -n)
[ "${#machine}" -lt 6 ] || traces="$traces $machine"
for trace in $traces; do
    for file in "$one/lumeko" "$two/lumeko" "$one/portable/lumeko" "$one/out/$deb" "$one/out/$rpm"; do
        ! strings -a "$file" | grep -qF "$trace" || fail "$file holds '$trace'"
    done
    ! grep -rqF "$trace" "$scratch/deb-files" "$scratch/rpm-files" "$scratch/tarball-files" ||
        fail "a packaged file holds '$trace'"
done

# Every time stamp is the last commit's.
dpkg-deb -c "$one/out/$deb" | awk -v want="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')" \
    '$4 " " $5 != want { print; bad = 1 } END { exit bad }' ||
    fail "files in the .deb are not stamped with the last commit's time"
for tag in BUILDTIME FILEMTIMES; do
    rpm -qp --qf "[%{$tag}\n]" "$one/out/$rpm" | grep -vx "$epoch" && fail "the .rpm's $tag is not the last commit's time"
done
tar -tvzf "$one/out/$tarball" | awk -v want="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')" \
    '$4 " " $5 != want { print; bad = 1 } END { exit bad }' ||
    fail "files in the tarball are not stamped with the last commit's time"
host=$(rpm -qp --qf '%{BUILDHOST}' "$one/out/$rpm")
[ "$host" != "$machine" ] || fail "the .rpm names the build machine"
echo "two builds made the same $deb, $rpm and $tarball, stamped $(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S') UTC"
