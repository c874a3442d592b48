// SPDX-License-Identifier: MIT
#pragma once
// Ctrl-C (the break key) and termination signals. The system only notes
// that a signal came; the run acts on it at its next console operation, or
// at once when a read or write is interrupted while blocked, by throwing
// RunInterrupted, so the same clean-up runs as for any other end.

namespace lumeko {

// A break (Ctrl-C) or a termination signal that the run has acted on. It is
// not a failure: it bypasses the error message and ends the run at once.
struct RunInterrupted {
    int signal_number;
};

void install_signal_watch();
// Throws RunInterrupted when a signal has come and the watch is armed.
void act_on_pending_signal();
// The run is ending: signals are still noted (a blocked wait for a key is
// still cut short) but no longer thrown.
void disarm_signal_watch();

}  // namespace lumeko
