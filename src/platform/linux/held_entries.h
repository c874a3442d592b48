// SPDX-License-Identifier: MIT
#pragma once
// What the Linux files ask of a held directory or an entry beyond
// entries.h: the descriptor it is, whether it is among the system's
// devices, and the file it holds opened again. In entries.cpp.

#include "platform/entries.h"
#include "platform/linux/descriptors.h"

namespace lumeko::platform {

inline int descriptor(const HeldDirectory& directory) { return descriptor(directory.handle()); }

// /dev and /proc hold devices and the system's own links; a display file is
// never created there, and only a character device is written. They are
// known by what they are, never by a path, which can be spelt many ways or
// be unknown ("." under a working directory too deep to name). /dev/shm,
// a RAM disk for files, shared like /tmp and guarded the same way, is a
// file system of its own.
bool is_system_directory(const HeldDirectory& directory);

// The file an entry holds, opened again for reading or writing: through
// /proc, the very file that was looked at whatever has happened to its
// name since; where /proc is missing, by its name, not followed and
// without waiting on a FIFO, and then checked to be the same file.
int reopen(const Location& file, int flags, bool* by_name = nullptr);

// Whether an entry of a shared directory, opened without being followed,
// is a mount point: a file system mounted there may be another user's,
// whose daemon need never answer, so nothing is asked of it before it is
// judged. False in a directory nobody else may write.
bool mounted_over(const HeldDirectory& directory, int entry);

// Before a byte is read or written: the descriptor holds what was looked
// at. What it holds, as it is now.
FileIdentity expect_same_file(int fd, const Entry& entry);

}  // namespace lumeko::platform
