// SPDX-License-Identifier: MIT
#pragma once
// Keeping one run's set of display files together (see handles.h for what
// every platform header promises).

#include <chrono>
#include <string>
#include <vector>

#include "base/printable_name.h"
#include "platform/entries.h"
#include "platform/handles.h"

namespace lumeko::platform {

// ---- one run's set kept together --------------------------------------

// Locks on the directories of one run's display files, held from before
// its first display file is opened until its last one is in place, so that
// another run on this machine that writes display files into one of them
// waits its turn and a caller never reads a set made by two runs. The
// system lets them go when the run ends, however it ends (kill -9 too);
// nothing is left in the BBS directory.
class DirectoryLocks {
public:
    DirectoryLocks() = default;
    ~DirectoryLocks() { let_go(); }
    DirectoryLocks(DirectoryLocks&& other) noexcept : held_(std::move(other.held_)) { other.held_.clear(); }
    DirectoryLocks& operator=(DirectoryLocks&& other) noexcept {
        if (this != &other) {
            let_go();
            held_ = std::move(other.held_);
            other.held_.clear();
        }
        return *this;
    }
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;

    // Each lock held, or a directory still to be locked; kNoFile where one
    // was given up.
    std::vector<FileHandle>& held() { return held_; }

private:
    void let_go();
    std::vector<FileHandle> held_;
};

// Locks the directory of each display file, each directory once, in an
// order every run keeps (so two runs never wait on each other in a circle),
// retrying while another process holds one. The wait ends at once for the
// break key or a termination signal (RunInterrupted). A directory that
// cannot be locked (one the runner may only search, or a network file
// system that refuses locks) is left unlocked. Since anyone who may read a
// directory may lock it, a lock still held by another process after
// `limit` of waiting in all is gone without, and a line on standard error
// says so.
DirectoryLocks lock_directories(const std::vector<const Location*>& display_files, std::chrono::milliseconds limit);

// The line on standard error for a directory gone without its lock.
inline std::string lock_given_up_line(const std::string& directory, std::chrono::milliseconds limit) {
    return "lumeko: " + printable_name(directory) + ": another process has held the display directory for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
           " s; going on without it";
}

}  // namespace lumeko::platform
