#!/bin/sh
# SPDX-License-Identifier: MIT
# One version everywhere: project() in CMakeLists.txt, lumeko --version, the
# man page, CHANGELOG.md's latest entry, and both packages' metadata and
# changelogs. The man page's date is that entry's release date.
set -eu
source_dir=$1
program=$2
build_dir=$3
. "$(dirname "$0")/packaging_lib.sh"
need rpmbuild rpm

deb=$(make_package DEB "$build_dir")
rpm=$(make_package RPM "$build_dir")
mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb"

project=$(sed -n 's/^project(lumeko VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$project" ] || fail "no version in the project() line of CMakeLists.txt"
latest=$(grep -m 1 '^## ' "$source_dir/CHANGELOG.md")   # "## VERSION - DATE"
release_date=${latest##* }
man_th=$(grep -m 1 '^\.TH ' "$build_dir/doc/lumeko.1")  # .TH LUMEKO 1 "DATE" "lumeko VERSION" ...

# Each place with the version it gives, one "PLACE|VERSION" line each.
{
    echo "CHANGELOG.md's latest entry|$(echo "$latest" | cut -d ' ' -f 2)"
    echo "lumeko --version|$("$program" --version | sed -n '1s/^lumeko \([^ ]*\).*/\1/p')"
    echo "man page|$(echo "$man_th" | sed -n 's/^[^"]*"[^"]*" "lumeko \([^"]*\)".*/\1/p')"
    echo "man page in the .deb|$(zcat "$scratch/deb/usr/share/man/man1/lumeko.1.gz" |
        sed -n 's/^\.TH [^"]*"[^"]*" "lumeko \([^"]*\)".*/\1/p')"
    echo ".deb Version|$(dpkg-deb -f "$deb" Version)"
    echo ".deb changelog.gz|$(zcat "$scratch/deb/usr/share/doc/lumeko/changelog.gz" |
        dpkg-parsechangelog -l - -S Version)"
    echo ".rpm VERSION|$(rpm -qp --qf '%{VERSION}' "$rpm")"
    echo ".rpm %changelog|$(rpm -qp --changelog "$rpm" | sed -n '1s/.* - \(.*\)-1$/\1/p')"
} >"$scratch/versions"

status=0
while IFS='|' read -r place version; do
    if [ "$version" = "$project" ]; then
        printf '  %-28s %s\n' "$place" "$version"
    else
        printf '  %-28s %s  <- differs from project() in CMakeLists.txt: %s\n' "$place" "'$version'" "$project"
        status=1
    fi
done <"$scratch/versions"
[ "$status" -eq 0 ] || fail "the version does not agree everywhere"

man_date=$(echo "$man_th" | cut -d '"' -f 2)
[ "$man_date" = "$release_date" ] ||
    fail "the man page is dated $man_date, CHANGELOG.md's latest entry $release_date"
echo "version $project everywhere, released $release_date"
