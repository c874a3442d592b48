// SPDX-License-Identifier: MIT
// A copy of what can be read only once, on Linux.

#include <fcntl.h>
#include <sys/statvfs.h>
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

namespace {

// The space for users (f_bavail: not the blocks kept for root) and the size
// of the file system the copy is on, in bytes; false where it will not say.
bool disk_figures(const ScratchFile& scratch, std::uint64_t& left_for_users, std::uint64_t& size) {
    struct statvfs figures {};
    if (retry_interrupted([&] { return fstatvfs(descriptor(scratch.file), &figures); }) != 0) return false;
    left_for_users = std::uint64_t{figures.f_bavail} * figures.f_frsize;
    size = std::uint64_t{figures.f_blocks} * figures.f_frsize;
    return true;
}

}  // namespace

ScratchFile create_scratch_file() {
    const char* configured = std::getenv("TMPDIR");
    ScratchFile scratch;
    scratch.directory = configured != nullptr && *configured != '\0' ? configured : "/tmp";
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
    std::uint64_t size = 0;
    scratch.disk_watched = disk_figures(scratch, scratch.free_at_start, size);
    return scratch;
}

void append_to_scratch(ScratchFile& scratch, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = retry_interrupted([&] { return write(descriptor(scratch.file), bytes, size); });
        if (put <= 0)
            fail("copying into " + printable_name(scratch.directory) + ": " + std::strerror(put < 0 ? errno : ENOSPC));
        bytes += put;
        size -= static_cast<std::size_t>(put);
        const std::uint64_t before = scratch.copied;
        scratch.copied += static_cast<std::uint64_t>(put);
        std::uint64_t left_for_users = 0, disk_size = 0;
        if (scratch.disk_watched && scratch.copied / kScratchCheckBytes != before / kScratchCheckBytes &&
            disk_figures(scratch, left_for_users, disk_size) &&
            copy_crowds_the_disk(scratch, left_for_users, disk_size))
            fail("copying into " + printable_name(scratch.directory) +
                 ": would leave less than a tenth of the file system free");
    }
}

}  // namespace lumeko::platform
