// SPDX-License-Identifier: MIT
#pragma once
// One run of lumeko, from the banner to the closing lines.

#include <chrono>
#include <cstddef>

#include "display/display_writer.h"

namespace lumeko {

// What a test build of the program may set differently from the real one.
struct RunLimits {
    // How long a run waits for another process to let go of a display
    // directory before it goes on without the lock.
    std::chrono::milliseconds display_lock_wait = std::chrono::seconds(30);
};

// Returns the exit status: 0 for a completed run (or the answer to --help
// or --version), 1 when the error trap ended it or the BBS directory of -C
// could not be entered, 2 for a command line it cannot read, 130 for a
// break, 128 + n for termination signal n; after --check, the check's.
int run_lumeko(int argc, char** argv, const RunLimits& limits = {});

// The writer the run calls for this row of kDisplayFiles (phases/
// display_files.h).
DisplayWriter display_writer(std::size_t row);

}  // namespace lumeko
