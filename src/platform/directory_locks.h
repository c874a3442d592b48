// SPDX-License-Identifier: MIT
#pragma once
// Keeping one run's set of display files together (see handles.h for what
// every platform header promises). The policy (which directories, in what
// order, how long in all) is written once, in directory_locks.cpp beside
// this header; each system gives only the three calls it is carried out
// with, in its own folder's directory_locks.cpp.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/entries.h"
#include "platform/handles.h"
#include "platform/system.h"

namespace lumeko::platform {

// ---- one run's set kept together --------------------------------------

// What a try at a directory's lock found.
enum class LockTry {
    held,         // the lock is the run's now
    busy,         // another process holds it: try again later
    cannot_lock,  // the directory takes no lock (a network file system that refuses them)
};

// Each system's calls, in its directory_locks.cpp.
// The directory opened to be locked; kNoFile where it cannot be opened so
// (one the runner may only search) or is never locked (the system's
// devices, which anyone may lock), and it then stays unlocked.
FileHandle open_to_lock(const HeldDirectory& directory);
// Never waits.
LockTry try_lock(FileHandle lock);
// Lets the lock go, where it was held, and closes what open_to_lock opened.
void let_lock_go(FileHandle lock);

// The calls the policy is carried out with: the system's own, or a test's
// (which keeps its own clock).
struct LockCalls {
    std::function<FileHandle(const HeldDirectory&)> open = open_to_lock;
    std::function<LockTry(FileHandle)> try_lock = platform::try_lock;
    std::function<void(FileHandle)> let_go = let_lock_go;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    std::function<void(std::chrono::milliseconds)> pause = pause_unless_signalled;
};

// What the run is told while it takes the locks, for it to word: it has
// waited a second in all and another process holds this directory (told
// once for each directory), or it goes on without a directory's lock.
enum class LockNews { still_waiting, given_up };
using LockReport = std::function<void(LockNews news, const std::string& directory_path)>;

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
    DirectoryLocks(DirectoryLocks&& other) noexcept
        : held_(std::move(other.held_)),
          locked_(std::move(other.locked_)),
          let_lock_go_(std::move(other.let_lock_go_)) {
        other.held_.clear();
        other.locked_.clear();
    }
    DirectoryLocks& operator=(DirectoryLocks&& other) noexcept {
        if (this != &other) {
            let_go();
            held_ = std::move(other.held_);
            locked_ = std::move(other.locked_);
            let_lock_go_ = std::move(other.let_lock_go_);
            other.held_.clear();
            other.locked_.clear();
        }
        return *this;
    }
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;

    // How many directories are locked.
    std::size_t count() const { return held_.size(); }
    // Whether this directory's lock is held: one given up or refused is not.
    bool holds(const DirectoryFacts& directory) const {
        return std::any_of(locked_.begin(), locked_.end(),
                           [&](const DirectoryFacts& each) { return each.same_directory(directory); });
    }

private:
    friend DirectoryLocks lock_directories(const std::vector<const Location*>& display_files,
                                           std::chrono::milliseconds limit, const LockReport& report,
                                           const LockCalls& calls);
    void let_go() {
        for (const FileHandle lock : held_) let_lock_go_(lock);
        held_.clear();
        locked_.clear();
    }

    // Side by side: each lock held and the directory it is on.
    std::vector<FileHandle> held_;
    std::vector<DirectoryFacts> locked_;
    std::function<void(FileHandle)> let_lock_go_;
};

// Locks the directory of each display file, each directory once, in an
// order every run keeps (their device and inode, so two runs never wait on
// each other in a circle), retrying while another process holds one. The
// wait ends at once for the break key or a termination signal
// (RunInterrupted). A directory that cannot be locked (one the runner may
// only search, or a network file system that refuses locks) is left
// unlocked. Since anyone who may read a directory may lock it, a lock
// still held by another process after `limit` of waiting in all, one
// deadline for every directory, is gone without, and the run is told.
DirectoryLocks lock_directories(const std::vector<const Location*>& display_files, std::chrono::milliseconds limit,
                                const LockReport& report, const LockCalls& calls = {});

}  // namespace lumeko::platform
