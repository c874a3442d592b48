#include "run/signal_watch.h"

#include <csignal>
#include <signal.h>

#include "run/error_trap.h"

namespace lumeko {

namespace {

// Written by the handler, hence the only file-wide state the program has:
// a signal handler has nowhere else to put what it saw.
volatile std::sig_atomic_t noted_signal = 0;
bool armed = false;

extern "C" void note_signal(int number) {
    if (noted_signal == 0) noted_signal = number;
}

}  // namespace

void install_signal_watch() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked on a pipe or a slow device must return
    // so the run can act on the signal at once.
    action.sa_flags = 0;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
    // A console that went away (a closed pipe) must not kill the run in the
    // middle of replacing a display file.
    std::signal(SIGPIPE, SIG_IGN);
    armed = true;
}

void act_on_pending_signal() {
    if (armed && noted_signal != 0) throw RunInterrupted{noted_signal};
}

void disarm_signal_watch() { armed = false; }

int pending_signal() { return noted_signal; }

}  // namespace lumeko
