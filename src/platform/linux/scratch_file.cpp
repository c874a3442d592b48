// SPDX-License-Identifier: MIT
// A copy of what can be read only once, on Linux.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/printable_name.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/disk_calls.h"
#include "platform/linux/interrupted_call.h"
#include "platform/scratch_file.h"

namespace lumeko::platform {

// ---- a copy of what can be read only once -----------------------------

ScratchFile create_scratch_file() {
    const char* configured = std::getenv("TMPDIR");
    ScratchFile scratch{kNoFile, configured != nullptr && *configured != '\0' ? configured : "/tmp"};
    // Unnamed from the start where the file system can, so nothing is left
    // behind whatever ends the run.
    int fd = retry_interrupted(
        [&] { return open(scratch.directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600); });
    if (fd < 0 && unnamed_files_unsupported(errno)) {
        std::string name = scratch.directory + "/lumeko-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) unlink(name.c_str());
    }
    if (fd < 0) fail_about("cannot create a temporary file in " + scratch.directory, std::strerror(errno));
    scratch.file = fd;
    return scratch;
}

void append_to_scratch(const ScratchFile& scratch, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = retry_interrupted([&] { return write(descriptor(scratch.file), bytes, size); });
        if (put <= 0)
            fail("copying into " + printable_name(scratch.directory) + ": " + std::strerror(put < 0 ? errno : ENOSPC));
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

}  // namespace lumeko::platform
