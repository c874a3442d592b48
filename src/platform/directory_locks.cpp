// SPDX-License-Identifier: MIT
// The lock's policy as every system keeps it: which directories, in what
// order, how long in all, and what the run is told. Each system's folder
// gives only the calls it is carried out with (open_to_lock, try_lock,
// let_lock_go).

#include "platform/directory_locks.h"

#include <algorithm>
#include <utility>

namespace lumeko::platform {

namespace {

// Between two tries at a directory another process holds.
constexpr std::chrono::milliseconds kRetryPause{50};
// Waited in all before the run is told which directory it is waiting for.
constexpr std::chrono::seconds kStillWaitingAfter{1};

struct LockableDirectory {
    DirectoryFacts facts;
    std::string path;
    FileHandle lock;
};

// Each directory once, opened to be locked, in (device, inode) order: the
// order every run takes them in.
std::vector<LockableDirectory> lockable_directories(const std::vector<const Location*>& display_files,
                                                    const LockCalls& calls) {
    std::vector<DirectoryFacts> seen;
    std::vector<LockableDirectory> found;
    for (const Location* where : display_files) {
        const DirectoryFacts& facts = where->directory.facts();
        if (std::any_of(seen.begin(), seen.end(), [&](const DirectoryFacts& d) { return d.same_directory(facts); }))
            continue;
        seen.push_back(facts);
        const FileHandle lock = calls.open(where->directory);
        if (lock != kNoFile) found.push_back({facts, where->directory_path, lock});
    }
    const auto key = [](const LockableDirectory& d) { return std::make_pair(d.facts.device, d.facts.inode); };
    std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return found;
}

}  // namespace

DirectoryLocks lock_directories(const std::vector<const Location*>& display_files, std::chrono::milliseconds limit,
                                const LockReport& report, const LockCalls& calls) {
    DirectoryLocks locks;
    locks.let_lock_go_ = calls.let_go;
    const std::vector<LockableDirectory> directories = lockable_directories(display_files, calls);
    // Each one the locks' own from here on, to let go of however the wait ends.
    for (const LockableDirectory& d : directories) {
        locks.held_.push_back(d.lock);
        locks.locked_.push_back(d.facts);
    }
    const auto started = calls.now();
    const auto give_up_at = started + limit;
    for (std::size_t i = 0; i < directories.size(); ++i) {
        // Once the run has waited a second, each directory that holds it up
        // is named, once, so the sysop sees which node is slow to let go.
        bool told_still_waiting = false;
        LockTry got;
        while ((got = calls.try_lock(directories[i].lock)) == LockTry::busy) {
            const auto now = calls.now();
            if (now >= give_up_at) break;
            if (!told_still_waiting && now - started >= kStillWaitingAfter) {
                told_still_waiting = true;
                report(LockNews::still_waiting, directories[i].path);
            }
            calls.pause(kRetryPause);
        }
        if (got == LockTry::held) continue;
        const auto at = std::find(locks.held_.begin(), locks.held_.end(), directories[i].lock) - locks.held_.begin();
        locks.held_.erase(locks.held_.begin() + at);
        locks.locked_.erase(locks.locked_.begin() + at);
        calls.let_go(directories[i].lock);
        if (got == LockTry::busy) report(LockNews::given_up, directories[i].path);
    }
    return locks;
}

}  // namespace lumeko::platform
