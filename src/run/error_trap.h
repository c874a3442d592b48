#pragma once
// The one error path of a run. Whatever goes wrong (a refused path, a
// missing file, reading past the end of the data, a full disk) throws
// RunFailure where it happens; only the run driver catches it and shows the
// fixed two-line message. The kind of failure is never shown to the sysop,
// so the exception carries no detail beyond a note for debugging.

#include <stdexcept>

namespace lumeko {

class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const char* what);

}  // namespace lumeko
