// SPDX-License-Identifier: MIT
#pragma once
// One run of lumeko, from the banner to the closing lines.

namespace lumeko {

// Returns the exit status: 0 for a completed run, 1 when the error trap
// ended it, 130 for a break, 128 + n for termination signal n.
int run_lumeko(int argc, char** argv);

}  // namespace lumeko
