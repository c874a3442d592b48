// SPDX-License-Identifier: MIT
#pragma once
// What a run asks of the system besides files and the console: the break
// key and termination signals, the local clock, what the processor can do,
// unpredictable bytes, the command line as the system handed it over, and
// the working directory.
// Implemented in system.cpp of each system's folder.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/failure.h"

namespace lumeko::platform {

// ---- the break key and termination signals ----------------------------

// From here on, the break key and the signals that end a run are only
// noted, for the run to act on; a closed pipe and a file grown past its
// size limit are ignored (the write fails instead). The watch is armed: a
// noted signal ends the run at its next console operation, or at once when
// it cuts short a read or write that blocks, by throwing RunInterrupted.
void install_signal_watch();
// Throws RunInterrupted when a signal has come and the watch is armed.
void act_on_pending_signal();
// The run is ending: signals are still noted (a blocked wait for a key is
// still cut short) but no longer thrown.
void disarm_signal_watch();
// Each system's own half of the watch, which install_signal_watch starts:
// from here on the break key and the signals that end a run are noted.
void start_noting_signals();
// The signal noted first, or 0.
int noted_signal();
// Waits `length`, less where a signal comes meanwhile, and acts on a noted
// signal before and after (as act_on_pending_signal); never an alarm, which
// would end the run as surely.
void pause_unless_signalled(std::chrono::milliseconds length);

// While one lives, a noted signal waits: act_on_pending_signal does not
// throw. Held for the few renames that put one run's set of display files
// in place, so that a break cannot leave the set half old and half new.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    bool was_armed_;
};

// ---- the clock --------------------------------------------------------

struct LocalTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;  // 0 to 60: a leap second is 60
    int hundredths = 0;
};
LocalTime local_time_of_day();

// ---- the processor ----------------------------------------------------

// Whether the processor has ARM's NEON vector unit, which the line counter
// can count with: always on 64-bit ARM, on 32-bit ARM where the system
// says so, never on any other processor.
bool processor_has_neon();
// Whether the processor, and the system with it, can run the AVX2 code the
// line counter has for x86-64; never on any other processor.
bool processor_has_avx2();

// ---- randomness -------------------------------------------------------

// Fills `into` with `size` unpredictable bytes from the system, never
// waiting for them. False, and not the trap, when it has none to give at
// once (early in boot, say): the caller then seeds from something else.
bool random_bytes(unsigned char* into, std::size_t size);

// The command line after the program's name, as the system handed it over
// whole (in the console's code page), where it has one; nothing where the
// program only gets its arguments already split, which are then joined.
std::optional<std::string> system_command_tail();

// ---- the working directory --------------------------------------------

// Makes `path` (the system's own path, not a DOS one) the working
// directory, as `cd` does (on Windows `cd /d`: its drive too), so that
// everything relative is found there from now on. A path that is no
// directory, or one the run may not enter, is the trap, about `path`.
void change_directory(const std::string& path);

}  // namespace lumeko::platform
