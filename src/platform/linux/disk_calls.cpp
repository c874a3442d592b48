// SPDX-License-Identifier: MIT
#include "platform/linux/disk_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace lumeko::platform {

// Hands each step of a file's replacement to the kernel and keeps no state; the descriptor from
// open_unnamed_file is what name_unnamed_file later links into a directory.
int sync_written_file(int fd) { return fsync(fd); }

int open_unnamed_file(int directory, mode_t mode) {
    // Without O_EXCL, which would forbid linking the file to a name later.
    return openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

int name_unnamed_file(int fd, int directory, const char* name) {
    // Linking by the descriptor itself takes a privilege; /proc does not.
    if (linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0) return 0;
    // A taken name would fail through /proc too; other errors try that way.
    if (errno == EEXIST) return -1;
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the link itself would be
    // linked, not the file.
    return linkat(AT_FDCWD, by_descriptor.c_str(), directory, name, AT_SYMLINK_FOLLOW);
}

int rename_display_file(int directory, const char* from, const char* to, unsigned flags) {
    return renameat2(directory, from, directory, to, flags);
}

int reopen_held_file(int held, int flags) {
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(held);
    // O_NOFOLLOW must stay out of the flags, as this path ends in a link.
    return open(by_descriptor.c_str(), flags);
}

}  // namespace lumeko::platform
