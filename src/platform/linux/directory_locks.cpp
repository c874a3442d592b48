// SPDX-License-Identifier: MIT
// Locks on display directories on Linux.

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/directory_locks.h"
#include "platform/linux/held_entries.h"
#include "platform/system.h"

namespace lumeko::platform {

// ---- one run's set kept together --------------------------------------

namespace {

constexpr long kLockRetryNs = 50'000'000;

struct LockableDirectory {
    int fd;
    std::uint64_t device;
    std::uint64_t inode;
    std::string path;
};

// Each directory once, in (device, inode) order: the order every run
// takes them in. flock takes a descriptor opened for reading: the held
// directory's O_PATH one cannot be locked.
std::vector<LockableDirectory> lockable_directories(const std::vector<const Location*>& display_files) {
    std::vector<LockableDirectory> found;
    for (const Location* where : display_files) {
        const DirectoryFacts& facts = where->directory.facts();
        const bool seen = std::any_of(found.begin(), found.end(), [&](const LockableDirectory& d) {
            return d.device == facts.device && d.inode == facts.inode;
        });
        if (seen) continue;
        const int fd = openat(descriptor(where->directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) found.push_back({fd, facts.device, facts.inode, where->directory_path});
    }
    const auto key = [](const LockableDirectory& d) { return std::make_pair(d.device, d.inode); };
    std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return found;
}

// A pause before the next try, cut short by a signal, which then ends the
// run; never an alarm, which would end it as surely.
void pause_between_tries() {
    act_on_pending_signal();
    const timespec step{0, kLockRetryNs};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &step, nullptr);
    act_on_pending_signal();
}

enum class LockOutcome { held, unlockable, given_up };

LockOutcome lock_one(int fd, std::chrono::steady_clock::time_point give_up_at) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockOutcome::held;
        if (errno == EINTR) continue;
        // Some network file systems refuse locks: the directory stays unlocked.
        if (errno != EWOULDBLOCK) return LockOutcome::unlockable;
        if (std::chrono::steady_clock::now() >= give_up_at) return LockOutcome::given_up;
        pause_between_tries();
    }
}

}  // namespace

// Closing the descriptor lets its lock go.
void DirectoryLocks::let_go() {
    for (const FileHandle fd : held_)
        if (fd != kNoFile) close(descriptor(fd));
    held_.clear();
}

DirectoryLocks lock_directories(const std::vector<const Location*>& display_files, std::chrono::milliseconds limit) {
    DirectoryLocks locks;
    const std::vector<LockableDirectory> directories = lockable_directories(display_files);
    for (const LockableDirectory& d : directories) locks.held().push_back(d.fd);
    const auto give_up_at = std::chrono::steady_clock::now() + limit;
    for (std::size_t i = 0; i < directories.size(); ++i) {
        const LockOutcome outcome = lock_one(directories[i].fd, give_up_at);
        if (outcome == LockOutcome::held) continue;
        close(directories[i].fd);
        locks.held()[i] = kNoFile;
        if (outcome == LockOutcome::given_up) write_error_line(lock_given_up_line(directories[i].path, limit));
    }
    return locks;
}

}  // namespace lumeko::platform
