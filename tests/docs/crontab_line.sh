#!/bin/sh
# SPDX-License-Identifier: MIT
# The shipped crontab line, run as cron runs it (its command by sh, with
# cron's own PATH and nothing else of the environment) in a scratch BBS
# directory, the built program standing for /usr/bin/lumeko. cron mails
# what the command prints, so that must be: nothing on a good run; the
# warning of a run that went on without a held display directory (status
# 0); the failure line and the exit status on a failed run. The console
# report is kept in lumeko.log each time.
#   crontab_line.sh SOURCE_DIR PROGRAM SHORT_LOCK_PROGRAM ITS_LOCK_SECONDS
set -eu
source_dir=$1
program=$2
short_lock_program=$3
lock_seconds=$4
. "$(dirname "$0")/lock_holder.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumeko-crontab-XXXXXX")
trap 'let_go; rm -rf "$scratch"' EXIT
faults="$scratch/faults"
: >"$faults"
fault() { printf '  %s\n' "$*" >>"$faults"; }

cron_command() {  # BBS_DIR PROGRAM: the line's command for them
    grep -v '^#' "$source_dir/examples/lumeko.crontab" | grep -v '^[[:space:]]*$' | cut -d ' ' -f 6- |
        sed "s|/srv/bbs|$1|g; s|/usr/bin/lumeko|$2|g"
}
# Prints what cron would mail into CASE.mail, and the report into CASE.log.
run_as_cron() {  # CASE PROGRAM
    bbs="$scratch/$1"
    env -i PATH=/usr/bin:/bin HOME="$bbs" SHELL=/bin/sh LOGNAME=bbs sh -c "$(cron_command "$bbs" "$2")" \
        >"$scratch/$1.mail" 2>&1 || echo "the crontab's command ended with status $?" >>"$scratch/$1.mail"
    cp "$bbs/lumeko.log" "$scratch/$1.log" 2>/dev/null || : >"$scratch/$1.log"
}
example_bbs() {  # CASE
    mkdir "$scratch/$1"
    cp "$source_dir/examples/CONFIG.TAG" "$source_dir/examples/lumeko.def" "$scratch/$1/"
}
expect() {  # CASE WHAT_THE_MAIL_SAYS REPORT_HOLDS
    [ "$(cat "$scratch/$1.mail")" = "$2" ] ||
        fault "$1: cron would mail \"$(cat "$scratch/$1.mail")\", not \"$2\""
    grep -q "$3" "$scratch/$1.log" || fault "$1: lumeko.log does not hold \"$3\""
}

example_bbs good
run_as_cron good "$program"
expect good "" "Tagline Is: "

example_bbs failed
rm "$scratch/failed/CONFIG.TAG"
run_as_cron failed "$program"
mail=$(cat "$scratch/failed.mail")
case "$mail" in
"lumeko: CONFIG.TAG: No such file or directory"*"
lumeko failed with exit status 1") ;;
*) fault "failed: cron would mail \"$mail\", not the failure line and the status" ;;
esac
[ "$(printf '%s\n' "$mail" | wc -l)" -eq 2 ] || fault "failed: cron would mail more than the two lines"
grep -q "Error opening file" "$scratch/failed.log" || fault "failed: lumeko.log does not hold the error trap's lines"

# Another process holds the display directory's lock until the run is over.
example_bbs held
hold_directory "$scratch/held" "$scratch" || fault "held: no other process holds the directory"
run_as_cron held "$short_lock_program"
let_go
expect held "lumeko: $scratch/held: another process has held the display directory for $lock_seconds s; going on without it" \
    "Tagline Is: "

if [ -s "$faults" ]; then
    echo "the crontab line of examples/lumeko.crontab does not mail what it should:" >&2
    cat "$faults" >&2
    exit 1
fi
echo "the crontab line mails nothing on a good run, the warning on a held directory, the failure and its status"
