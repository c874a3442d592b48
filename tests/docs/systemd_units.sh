#!/bin/sh
# SPDX-License-Identifier: MIT
# The shipped service and timer pass `systemd-analyze verify` as a sysop
# installs them, and so does the service changed as its own comments say
# for a BBS below /home. The program stands where the unit expects it only
# once installed, so the copies checked here start the built program; the
# man page is looked up in the build's.
# The service is hardened: `systemd-analyze security` rates it 2.0 or
# lower, and it still runs the example. Every system call the program
# makes on the example (its tag file read as it stands and through a pipe,
# and a run waiting out another process's lock on its directory) must be
# one the unit's filter lets through; where a system manager runs
# and this is root, the example also runs as a service with the unit's
# settings. The last line says which of these were done.
#   systemd_units.sh SOURCE_DIR PROGRAM BUILD_DIR SHORT_LOCK_PROGRAM
set -eu
source_dir=$1
program=$2
build_dir=$3
short_lock_program=$4
if ! command -v systemd-analyze >/dev/null; then
    echo "skipped: systemd-analyze is not installed (Debian's systemd package has it)"
    exit 77
fi
. "$(dirname "$0")/lock_holder.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumeko-units-XXXXXX")
bbs=
trap 'let_go; rm -rf "$scratch" ${bbs:+"$bbs"}' EXIT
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
fault() {
    printf '%s\n' "$*" >&2
    status=1
}
for units in shipped home; do
    # Without man(1) the Documentation= line cannot be looked up.
    man_check=yes
    command -v man >/dev/null || man_check=no
    if ! MANPATH="$scratch/man" systemd-analyze verify --man="$man_check" \
            "$scratch/$units/lumeko.service" "$scratch/$units/lumeko.timer" >"$scratch/$units.log" 2>&1 ||
        [ -s "$scratch/$units.log" ]; then
        fault "systemd-analyze verify on the $units units:"
        cat "$scratch/$units.log" >&2
    fi
done

# The rating is the number on the last line:
# "→ Overall exposure level for lumeko.service: 0.5 SAFE 😀".
(cd "$scratch/shipped" && systemd-analyze security --offline=yes lumeko.service) >"$scratch/security" 2>&1 || true
rating=$(tail -n 1 "$scratch/security" | sed -n 's/.*lumeko\.service: \([0-9][0-9]*\.[0-9]\) .*/\1/p')
if [ -z "$rating" ]; then
    fault "systemd-analyze security gave no rating:"
    cat "$scratch/security" >&2
elif ! awk -v rating="$rating" 'BEGIN { exit !(rating <= 2.0) }'; then
    fault "systemd-analyze security rates examples/lumeko.service $rating, above 2.0:"
    grep '✗' "$scratch/security" >&2
fi

# The [Service] settings of the shipped unit, one a line.
service_settings() { sed -n '/^\[Service\]/,/^\[/p' "$examples/lumeko.service" | grep '^[A-Za-z]*='; }

# The system calls the filter lets through, as systemd reads the
# SystemCallFilter= lines in turn: an allow list, then sets taken away
# ("~") or given back. A group ("@name") holds calls and other groups.
systemd-analyze syscall-filter --no-pager >"$scratch/groups" 2>/dev/null
service_settings | sed -n 's/^SystemCallFilter=//p' >"$scratch/filter"
head -n 1 "$scratch/filter" | grep -q '^@' || fault "examples/lumeko.service: the first SystemCallFilter= is no allow list"
awk '
    FNR == NR {
        if (/^@/) { group = $1; next }
        if (/^ *#/ || NF == 0) next
        members[group] = members[group] " " $1
        next
    }
    function take(name, sign,    list, n, i) {
        if (name !~ /^@/) { allowed[name] = sign; return }
        n = split(members[name], list, " ")
        for (i = 1; i <= n; i++) take(list[i], sign)
    }
    {
        sign = 1
        if (sub(/^~/, "")) sign = 0
        for (i = 1; i <= NF; i++) take($i, sign)
    }
    END { for (name in allowed) if (allowed[name]) print name }
' "$scratch/groups" "$scratch/filter" | sort >"$scratch/allowed"

example_bbs() {  # DIR: a BBS directory holding the example
    mkdir -p "$1"
    cp "$examples/CONFIG.TAG" "$examples/lumeko.def" "$1/"
}
if command -v strace >/dev/null; then
    example_bbs "$scratch/traced"
    # A sanitized build's leak check cannot run under ptrace.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    export ASAN_OPTIONS
    (cd "$scratch/traced" && strace -f -qq -o "$scratch/trace.plain" "$program" >/dev/null) ||
        fault "the example run under strace failed"
    (cd "$scratch/traced" &&
        strace -f -qq -o "$scratch/trace.pipe" sh -c 'cat lumeko.def | "$0" /dev/stdin' "$program" >/dev/null) ||
        fault "the example run from a pipe under strace failed"
    if hold_directory "$scratch/traced" "$scratch"; then
        (cd "$scratch/traced" && strace -f -qq -o "$scratch/trace.held" "$short_lock_program" >/dev/null 2>&1) ||
            fault "the example run beside a held lock under strace failed"
        let_go
    else
        fault "no other process could hold the directory's lock"
    fi
    # The shell and cat of the pipe run outside the unit: only the
    # program's own process counts, from its execve on.
    awk -v program="$program" -v short_lock_program="$short_lock_program" '
        /execve\(/ {
            inside[$1] = index($0, "execve(\"" program "\"") > 0 || index($0, "execve(\"" short_lock_program "\"") > 0
        }
        inside[$1] && match($0, /^[0-9]+ +[a-z_0-9]+\(/) {
            call = substr($0, RSTART, RLENGTH - 1)
            sub(/^[0-9]+ +/, "", call)
            print call
        }
    ' "$scratch/trace.plain" "$scratch/trace.pipe" "$scratch/trace.held" | sort -u >"$scratch/called"
    grep -qx renameat2 "$scratch/called" || fault "strace saw no display file put in place"
    refused=$(comm -23 "$scratch/called" "$scratch/allowed" | tr '\n' ' ')
    [ -z "$refused" ] || fault "examples/lumeko.service refuses system calls a run makes: $refused"
    done_here="its filter lets through every system call of a run"
else
    fault "strace is not installed (scripts/setup-debian installs it)"
    done_here="no system call checked"
fi

# A real run of the example with the unit's settings, where systemd can
# start one: the BBS directory in /run, which neither ProtectHome= nor
# PrivateTmp= hides, holding a copy of the built program, which may be
# below /home or /tmp.
if [ -d /run/systemd/system ] && [ "$(id -u)" -eq 0 ] && command -v systemd-run >/dev/null; then
    bbs=$(mktemp -d /run/lumeko-units-XXXXXX)
    example_bbs "$bbs"
    service_settings | grep -v '^\(User\|Group\|ExecStart\)=' | sed "s|/srv/bbs|$bbs|g" >"$scratch/settings"
    cp "$program" "$bbs/lumeko-under-test"
    set --
    while IFS= read -r setting; do
        set -- "$@" -p "$setting"
    done <"$scratch/settings"
    if ! systemd-run --quiet --wait --collect --unit="lumeko-units-$$" "$@" "$bbs/lumeko-under-test" >"$scratch/run" 2>&1; then
        fault "the example as a service with the unit's settings failed:"
        cat "$scratch/run" >&2
    fi
    for name in TAGLINE.ASC TAGLINE.ANS TAGLINE.RIP; do
        [ -s "$bbs/$name" ] || fault "the example as a service wrote no $name"
    done
    grep -q 'Tagline' "$bbs/lumeko.log" 2>/dev/null || fault "the example as a service kept no console report"
    done_here="$done_here, and it runs the example under the system manager"
else
    done_here="$done_here (no system manager here to run the example under)"
fi

[ "$status" -eq 0 ] &&
    echo "the shipped units and the one for a BBS below /home verify; the service rates $rating; $done_here"
exit "$status"
