// SPDX-License-Identifier: MIT
#pragma once
// The one error path of a run. Whatever goes wrong (a refused path, a
// missing file, reading past the end of the data, a full disk) throws
// RunFailure where it happens; only the run driver catches it, shows the
// fixed two-line message on the console and one line on standard error
// that tells the sysop what failed and why, in the usual form
// "lumeko: TAGLINE.ANS: Permission denied".

#include <stdexcept>
#include <string>
#include <utility>

namespace lumeko {

class RunFailure : public std::runtime_error {
public:
    // subject: the file or path the failure concerns, or empty when it is
    // the file being read or written, which the run driver then names.
    RunFailure(std::string subject, const std::string& reason)
        : std::runtime_error(reason), subject_(std::move(subject)) {}
    const std::string& subject() const { return subject_; }

private:
    std::string subject_;
};

// A failure of the file being read or written (a line too long, reading past
// the end of the data, a write that fails), or of the run itself.
[[noreturn]] void fail(const std::string& reason);
// A failure about a path or a file named here.
[[noreturn]] void fail_about(const std::string& subject, const std::string& reason);

// What a failure says, as the line on standard error says it after
// "lumeko: ": its subject, or else `in_use` (the file being read or
// written then), by the one rule for names in messages, and the reason.
std::string failure_text(const RunFailure& failure, const std::string& in_use);

// A break (Ctrl-C) or a termination signal that the run has acted on. It is
// not a failure: it bypasses the error message and ends the run at once,
// through the same clean-up as any other end.
struct RunInterrupted {
    int signal_number;
};

}  // namespace lumeko
