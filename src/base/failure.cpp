// SPDX-License-Identifier: MIT
#include "base/failure.h"

namespace lumeko {

void fail(const std::string& reason) { throw RunFailure("", reason); }

void fail_about(const std::string& subject, const std::string& reason) { throw RunFailure(subject, reason); }

}  // namespace lumeko
