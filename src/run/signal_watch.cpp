// SPDX-License-Identifier: MIT
#include "run/signal_watch.h"

#include "platform/platform.h"

namespace lumeko {

namespace {

// Whether a noted signal still ends the run where it is; the system calls
// beneath the file channel ask, so it cannot be passed down to them.
bool armed = false;

}  // namespace

void install_signal_watch() {
    platform::install_break_watch();
    armed = true;
}

void act_on_pending_signal() {
    if (!armed) return;
    if (const int number = platform::noted_signal(); number != 0) throw RunInterrupted{number};
}

void disarm_signal_watch() { armed = false; }

}  // namespace lumeko
