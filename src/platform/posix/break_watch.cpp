// SPDX-License-Identifier: MIT
// The break key (SIGINT) and the signals that end a run, on a POSIX system.
// Every signal whose default action would kill the run on its own (Ctrl-\,
// a timer a wrapper script set, a CPU limit of the BBS account) is noted
// instead, so the run ends through its clean-up: the temporary goes, the
// terminal gets its attributes back, and the exit status still names it.

#include <signal.h>

#include <csignal>

#include "platform/platform.h"

namespace lumeko::platform {

namespace {

// Written by the handler, hence the only file-wide state the program has:
// a signal handler has nowhere else to put what it saw.
volatile std::sig_atomic_t first_signal = 0;

extern "C" void note_signal(int number) {
    if (first_signal == 0) first_signal = number;
}

}  // namespace

void install_break_watch() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked on a pipe or a slow device must return
    // so the run can act on the signal at once.
    action.sa_flags = 0;
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
        sigaction(number, &action, nullptr);
    // A console that went away (a closed pipe) must not kill the run in the
    // middle of replacing a display file.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit (ulimit -f) then fails with EFBIG,
    // as on a full disk, and reaches the error trap.
    std::signal(SIGXFSZ, SIG_IGN);
}

int noted_signal() { return first_signal; }

}  // namespace lumeko::platform
