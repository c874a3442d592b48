# SPDX-License-Identifier: MIT
# Sourced by the docs tests: another process holding a display directory's
# lock (flock, as a run takes it) until let go, so a run must wait it out.
# The caller's EXIT trap calls let_go too.
holder=
hold_directory() {  # DIR SCRATCH: returns once the lock is held
    mkfifo "$2/release-$$"
    sh -c 'exec 9<"$1" && flock 9 && : >"$2" && read line <"$3"' sh "$1" "$2/locked-$$" "$2/release-$$" &
    holder=$!
    deadline=$(($(date +%s) + 120))
    until [ -e "$2/locked-$$" ]; do
        kill -0 "$holder" 2>/dev/null || { echo "the lock on $1 could not be taken" >&2; return 1; }
        [ "$(date +%s)" -lt "$deadline" ] || { echo "the lock on $1 was not taken in time" >&2; return 1; }
        sleep 0.05
    done
}
let_go() {
    [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null || :; }
    holder=
}
