// SPDX-License-Identifier: MIT
#pragma once
// The named temporaries that become display files, and those that runs
// killed before their install left behind. A run gives each its own name,
// of one pattern, ".lumeko-PID-RUN-STAMP-N.tmp", that carries what tells
// whether the run that made it still lives: its process id, and a mark of
// the run in lowercase hex (on Linux the kernel's boot_id without its
// hyphens, on Windows the moment the process was created). STAMP and N
// only make a name unlikely to be taken. The pattern and the policy are
// written once, in stale_temporaries.cpp beside this header; each system
// gives the calls below in its own folder's stale_temporaries.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Each system's calls, in its stale_temporaries.cpp.
struct RunMark {
    std::uint64_t process = 0;
    std::string mark;  // lowercase hex, of the one width the system writes
};
RunMark this_run();
// Different at each call within a run, and unlikely to repeat.
std::uint64_t fresh_stamp();
bool run_is_gone(const RunMark& run);
// The names in the directory that start so; none where it cannot be listed.
std::vector<std::string> names_starting_with(const HeldDirectory& directory, std::string_view prefix);
// Removes the entry of that name where it is a regular file of one link
// that belongs to the runner, judged by the entry itself, not followed.
void remove_runners_own_file(const HeldDirectory& directory, const std::string& name);

}  // namespace lumeko::platform
