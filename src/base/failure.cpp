// SPDX-License-Identifier: MIT
#include "base/failure.h"

#include "base/printable_name.h"

namespace lumeko {

void fail(const std::string& reason) { throw RunFailure("", reason); }

void fail_about(const std::string& subject, const std::string& reason) { throw RunFailure(subject, reason); }

// A reason that holds a name has it shown so already.
std::string failure_text(const RunFailure& failure, const std::string& in_use) {
    const std::string& subject = failure.subject().empty() ? in_use : failure.subject();
    return (subject.empty() ? std::string() : printable_name(subject) + ": ") + failure.what();
}

}  // namespace lumeko
