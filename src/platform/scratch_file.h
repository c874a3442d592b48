// SPDX-License-Identifier: MIT
#pragma once
// A copy of what can be read only once (see handles.h for what every
// platform header promises).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/handles.h"

namespace lumeko::platform {

// ---- a copy of what can be read only once -----------------------------

// A file of the run's own in the directory for temporary files (TMPDIR,
// else /tmp, on Linux; the user's temporary directory on Windows), open to
// write and to read back, that nobody else can open by a name and that is
// gone once closed (close_reading_file).
struct ScratchFile {
    FileHandle file = kNoFile;
    std::string directory;  // for messages
    std::uint64_t copied = 0;
    // The space its file system had for users when the copy began, where
    // the system said.
    bool disk_watched = false;
    std::uint64_t free_at_start = 0;
};
ScratchFile create_scratch_file();
// All of the bytes at the end of the copy, or the error trap with its
// reason and the directory (a full one among others). A pipe that never
// ends must not fill the disk the BBS and its mailer need (a /tmp in
// memory, or the blocks kept for root): checked each MiB, the copy stops
// once it leaves less than a tenth of its file system free for users and
// it has used half of what was free when it began, so a small copy on a
// nearly full disk still goes through.
void append_to_scratch(ScratchFile& scratch, const char* bytes, std::size_t size);

inline constexpr std::uint64_t kScratchCheckBytes = 1024 * 1024;

// The rule above, on the file system's figures in bytes now.
inline bool copy_crowds_the_disk(const ScratchFile& scratch, std::uint64_t left_for_users, std::uint64_t size) {
    return left_for_users < size / 10 && scratch.copied >= scratch.free_at_start / 2;
}

}  // namespace lumeko::platform
