// SPDX-License-Identifier: MIT
#pragma once
// strace, for the faults that are hard to make for real: a system call of
// the run made to fail, or to bring a signal with it. POSIX only.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lumeko_test {

// strace as installed (the run is started without a search of PATH), or
// "" where it is missing or the build runs under an emulator, whose
// processes strace cannot watch.
inline std::string strace_path() {
#ifndef LUMEKO_EMULATOR
    for (const char* path : {"/usr/bin/strace", "/bin/strace"})
        if (access(path, X_OK) == 0) return path;
#endif
    return "";
}

// The words that start a run under strace, with each call of `call`
// changed as `inject` says ("error=ENOSYS", "signal=SIGTERM:when=1"). The
// leak check of a sanitized build cannot work under ptrace, so it is off
// there; the rest of the sanitizers still watch.
inline std::vector<std::string> under_strace(const std::string& strace, const std::string& call,
                                             const std::string& inject) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    return {strace,
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-E",
            "ASAN_OPTIONS=" + options,
            "-e",
            "trace=" + call,
            "-e",
            "inject=" + call + ":" + inject};
}

}  // namespace lumeko_test
