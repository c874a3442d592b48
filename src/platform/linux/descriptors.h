// SPDX-License-Identifier: MIT
#pragma once
// What the Linux files share: a handle as the descriptor it is, a failure
// in the system's words, and a file's identity as fstat tells it.

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "base/failure.h"
#include "platform/entries.h"
#include "platform/handles.h"

namespace lumeko::platform {

inline int descriptor(FileHandle file) { return static_cast<int>(file); }

[[noreturn]] inline void fail_with(int error) { fail(std::strerror(error)); }

// What the system refused at a name the lookup found: to read the file, to
// write it, or to make a new file in its directory.
enum class Refused { reading, writing, creating };
// The error trap in the system's words. A Permission denied also says
// what to do where the runner could do it itself (its own file's or
// directory's bits), or else which directory it may not write in.
[[noreturn]] void fail_refused(int error, const Location& where, Refused refused);

inline std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

inline FileIdentity identity_from(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim),
            S_ISREG(st.st_mode)};
}

// Nanoseconds since the epoch as a stat keeps them.
inline timespec time_of(std::int64_t ns) {
    timespec time{};
    time.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    time.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return time;
}

// The fstat an entry was opened with, as its facts keep it: what the
// replacement decides by, read once.
inline struct stat status_from(const EntryFacts& facts) {
    struct stat st {};
    st.st_mode = static_cast<mode_t>(facts.mode);
    st.st_uid = static_cast<uid_t>(facts.owner);
    st.st_gid = static_cast<gid_t>(facts.group);
    st.st_nlink = static_cast<nlink_t>(facts.links);
    if (const std::optional<FileIdentity>& identity = facts.identity) {
        st.st_dev = static_cast<dev_t>(identity->device);
        st.st_ino = static_cast<ino_t>(identity->inode);
        st.st_size = static_cast<off_t>(identity->size);
        st.st_mtim = time_of(identity->modified_ns);
        st.st_ctim = time_of(identity->changed_ns);
    }
    return st;
}

}  // namespace lumeko::platform
