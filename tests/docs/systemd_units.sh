#!/bin/sh
# SPDX-License-Identifier: MIT
# The shipped service and timer pass `systemd-analyze verify` as a sysop
# installs them, and so does the service changed as its own comments say
# for a BBS below /home. The program stands where the unit expects it only
# once installed, so the copies checked here start the built program; the
# man page is looked up in the build's.
#   systemd_units.sh SOURCE_DIR PROGRAM BUILD_DIR
set -eu
source_dir=$1
program=$2
build_dir=$3
if ! command -v systemd-analyze >/dev/null; then
    echo "skipped: systemd-analyze is not installed (Debian's systemd package has it)"
    exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumeko-units-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
examples="$source_dir/examples"

grep -q '^ExecStart=/usr/bin/lumeko$' "$examples/lumeko.service" || {
    echo "examples/lumeko.service does not start /usr/bin/lumeko" >&2
    exit 1
}
mkdir -p "$scratch/man/man1" "$scratch/shipped" "$scratch/home"
cp "$build_dir/doc/lumeko.1" "$scratch/man/man1/"
started_here() { sed "s|^ExecStart=/usr/bin/lumeko$|ExecStart=$program|"; }
started_here <"$examples/lumeko.service" >"$scratch/shipped/lumeko.service"
cp "$examples/lumeko.timer" "$scratch/shipped/"
# What the comment on ProtectHome= tells a sysop whose BBS is below /home.
started_here <"$examples/lumeko.service" | sed '
    s|/srv/bbs|/home/sysop/bbs|g
    s|^ProtectHome=yes$|ProtectHome=tmpfs\nBindPaths=/home/sysop/bbs|' >"$scratch/home/lumeko.service"
cp "$examples/lumeko.timer" "$scratch/home/"

status=0
for units in shipped home; do
    # Without man(1) the Documentation= line cannot be looked up.
    man_check=yes
    command -v man >/dev/null || man_check=no
    if ! MANPATH="$scratch/man" systemd-analyze verify --man="$man_check" \
            "$scratch/$units/lumeko.service" "$scratch/$units/lumeko.timer" >"$scratch/$units.log" 2>&1 ||
        [ -s "$scratch/$units.log" ]; then
        echo "systemd-analyze verify on the $units units:" >&2
        cat "$scratch/$units.log" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "the shipped units and the one for a BBS below /home verify"
exit "$status"
