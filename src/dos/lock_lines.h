// SPDX-License-Identifier: MIT
#pragma once
// What the sysop is told about the display directories' locks.

#include <chrono>
#include <string>

#include "base/printable_name.h"

namespace lumeko {

// The console line for a display directory another process still holds
// once the run has waited a second: the run is not hung, and which node
// directory it waits for.
inline std::string lock_waiting_line(const std::string& directory) {
    return "Waiting for the lock on " + printable_name(directory) + " (held by another process)...";
}

// The line on standard error for a display directory the run went on
// without, another process having held its lock for `limit`.
inline std::string lock_given_up_line(const std::string& directory, std::chrono::milliseconds limit) {
    return "lumeko: " + printable_name(directory) + ": another process has held the display directory for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s; going on without it";
}

}  // namespace lumeko
