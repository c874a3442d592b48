// SPDX-License-Identifier: MIT
#pragma once
// Files as lumeko uses them, in its own terms: open one to read and read it
// in blocks, look into a directory without being steered by what others
// plant there, and replace a display file atomically. Each concern has a
// header of its own here (handles.h, entries.h, reading.h, scratch_file.h,
// replacement.h, directory_locks.h), and each system a folder beside them
// (linux/, win32/) with a .cpp of the same name for each; nothing outside
// those folders includes a system header.
//
// Every failure throws RunFailure, the run's error trap. A call that may
// block acts on a noted signal first and again when the signal cuts it
// short, so a break is never swallowed by a read or write that waits.
//
// This one: what an open file is, and what tells one file from another.

#include <cstdint>

namespace lumeko::platform {

// An open file: a descriptor on POSIX systems, a handle on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;
// Lets go of an open file, directory or entry; nothing to report.
void close_handle(FileHandle handle);

// ---- files ------------------------------------------------------------

// What tells one file from another, and a file from itself rewritten.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool regular = false;

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns && changed_ns == other.changed_ns && regular == other.regular;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    // The same file, whatever has been done to it since.
    bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

}  // namespace lumeko::platform
