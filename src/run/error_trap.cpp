// SPDX-License-Identifier: MIT
#include "run/error_trap.h"

namespace lumeko {

// Both functions throw RunFailure; this one leaves the subject empty, having none to name.
void fail(const std::string& reason) { throw RunFailure("", reason); }

void fail_about(const std::string& subject, const std::string& reason) { throw RunFailure(subject, reason); }

}  // namespace lumeko
