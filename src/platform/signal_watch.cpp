// SPDX-License-Identifier: MIT
// The signal watch as every system keeps it: whether a noted break or
// termination signal ends the run where it is. Each system's folder notes
// the signals (start_noting_signals, noted_signal); the calls there that
// block ask act_on_pending_signal before and after they wait.

#include "platform/system.h"

namespace lumeko::platform {

namespace {

// Whether a noted signal still ends the run where it is. It lives in the
// platform layer, beside the calls that block and ask it, so nothing above
// has to pass it down to every read and write.
bool armed = false;

}  // namespace

void install_signal_watch() {
    start_noting_signals();
    armed = true;
}

void act_on_pending_signal() {
    if (!armed) return;
    if (const int number = noted_signal(); number != 0) throw RunInterrupted{number};
}

void disarm_signal_watch() { armed = false; }

SignalsHeld::SignalsHeld() : was_armed_(armed) { armed = false; }

SignalsHeld::~SignalsHeld() { armed = was_armed_; }

}  // namespace lumeko::platform
