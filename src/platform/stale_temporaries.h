// SPDX-License-Identifier: MIT
#pragma once
// The named temporaries that become display files, and those that runs
// killed before their install left behind. A run gives each its own name,
// of one pattern per system, that carries what tells whether the run that
// made it still lives: on Linux ".lumeko-PID-BOOT-STAMP-N.tmp" (the process
// id, and the kernel's boot_id without its hyphens), on Windows
// ".lumeko-PID-CREATED-STAMP-N.tmp" (the process id, and the moment the
// process was created). STAMP and N only make a name unlikely to be taken.

#include <string>

#include "platform/entries.h"

namespace lumeko::platform {

// A fresh name of the pattern for this run; `attempt` counts the names
// already found taken.
std::string temporary_name(unsigned attempt);

// Removes from a display directory whose lock the run holds the temporaries
// of runs that have gone: only names of the pattern, only when the run the
// name tells of no longer lives, and only a regular file of one link that
// belongs to the runner, as the entry opened says, never through a link.
// Another run that gave up waiting for the lock and still writes there
// lives, so its temporaries stay. Nothing to report: what cannot be
// removed stays as it was.
void remove_stale_temporaries(const HeldDirectory& directory);

}  // namespace lumeko::platform
