#pragma once
// Ctrl-C (the break key) and termination signals. A handler may only note
// that a signal came; the run acts on it at its next console operation, or
// at once when a read or write is interrupted while blocked, by throwing
// RunInterrupted, so the same clean-up runs as for any other end.

namespace lumeko {

void install_signal_watch();
// Throws RunInterrupted when a signal has come and the watch is armed.
void act_on_pending_signal();
// The run is ending: signals are still noted (a blocked wait for a key is
// still cut short) but no longer thrown.
void disarm_signal_watch();
// The signal noted, or 0.
int pending_signal();

}  // namespace lumeko
