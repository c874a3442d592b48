// SPDX-License-Identifier: MIT
// The calls a display directory is locked with on Linux: flock on the
// directory itself, which the kernel lets go when the run ends, however it
// ends.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory_locks.h"
#include "platform/linux/held_entries.h"

namespace lumeko::platform {

// flock takes a descriptor opened for reading: the held directory's O_PATH
// one cannot be locked. /dev and /proc never are: a run writes only
// devices there, which no other run's set can mix with, and anyone may
// hold them locked.
FileHandle open_to_lock(const HeldDirectory& directory) {
    if (is_system_directory(directory)) return kNoFile;
    const int fd = openat(descriptor(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? kNoFile : fd;
}

LockTry try_lock(FileHandle lock) {
    for (;;) {
        if (flock(descriptor(lock), LOCK_EX | LOCK_NB) == 0) return LockTry::held;
        if (errno == EINTR) continue;
        // Some network file systems refuse locks.
        return errno == EWOULDBLOCK ? LockTry::busy : LockTry::cannot_lock;
    }
}

// Closing the descriptor lets its lock go.
void let_lock_go(FileHandle lock) { close(descriptor(lock)); }

}  // namespace lumeko::platform
