// SPDX-License-Identifier: MIT
// Paths on a POSIX system: one tree from "/", no drives, no shares.

#include "platform/platform.h"
#include "run/error_trap.h"

namespace lumeko::platform {

std::size_t drive_or_share_prefix(std::string_view) { return 0; }

// Never called: no path here has such a prefix.
HeldDirectory open_drive_or_share(const std::string&) { fail("no drives on this system"); }

}  // namespace lumeko::platform
