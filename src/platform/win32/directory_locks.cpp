// SPDX-License-Identifier: MIT
// Locks on display directories on Windows.

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/directory_locks.h"
#include "platform/system.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

// ---- one run's set kept together --------------------------------------

namespace {

struct LockableDirectory {
    DWORD volume;
    std::uint64_t index;
    std::string path;
};

// Each directory once, in (volume serial, file ID) order: the order every
// run takes them in.
std::vector<LockableDirectory> lockable_directories(const std::vector<const Location*>& display_files) {
    std::vector<LockableDirectory> found;
    for (const Location* where : display_files) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle_of(where->directory.handle()), &info)) continue;
        found.push_back({info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                         where->directory_path});
    }
    const auto key = [](const LockableDirectory& d) { return std::make_pair(d.volume, d.index); };
    std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    found.erase(std::unique(found.begin(), found.end(), [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                found.end());
    return found;
}

// One mutex per directory for every session on the machine, named for
// what the directory is, not for how a path spells it.
HANDLE directory_mutex(const LockableDirectory& directory) {
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\lumeko-%08lx-%016llx",
                  static_cast<unsigned long>(directory.volume), static_cast<unsigned long long>(directory.index));
    return CreateMutexW(nullptr, FALSE, name);
}

enum class LockOutcome { held, unlockable, given_up };

// Waits for the mutex and the break together. A mutex whose owner died
// without letting go is held all the same.
LockOutcome lock_one(HANDLE mutex, ULONGLONG give_up_at) {
    act_on_pending_signal();
    const ULONGLONG now = GetTickCount64();
    const DWORD remaining = now >= give_up_at ? 0 : static_cast<DWORD>(give_up_at - now);
    const HANDLE waits[2] = {mutex, break_event()};
    const DWORD woken = WaitForMultipleObjects(break_event() ? 2 : 1, waits, FALSE, remaining);
    if (woken == WAIT_OBJECT_0 || woken == WAIT_ABANDONED_0) return LockOutcome::held;
    if (woken == WAIT_TIMEOUT) return LockOutcome::given_up;
    // The break ends the run here; without a watch armed, the run goes on
    // without the lock rather than wait again.
    if (woken == WAIT_OBJECT_0 + 1) act_on_pending_signal();
    return LockOutcome::unlockable;
}

}  // namespace

// A mutex not owned refuses ReleaseMutex, which is harmless.
void DirectoryLocks::let_go() {
    for (const FileHandle mutex : held_) {
        if (mutex == kNoFile) continue;
        ReleaseMutex(handle_of(mutex));
        CloseHandle(handle_of(mutex));
    }
    held_.clear();
}

DirectoryLocks lock_directories(const std::vector<const Location*>& display_files, std::chrono::milliseconds limit) {
    DirectoryLocks locks;
    const std::vector<LockableDirectory> directories = lockable_directories(display_files);
    for (const LockableDirectory& d : directories) {
        const HANDLE mutex = directory_mutex(d);
        locks.held().push_back(mutex ? file_of(mutex) : kNoFile);
    }
    const ULONGLONG give_up_at = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    for (std::size_t i = 0; i < directories.size(); ++i) {
        const FileHandle mutex = locks.held()[i];
        if (mutex == kNoFile) continue;
        const LockOutcome outcome = lock_one(handle_of(mutex), give_up_at);
        if (outcome == LockOutcome::held) continue;
        CloseHandle(handle_of(mutex));
        locks.held()[i] = kNoFile;
        if (outcome == LockOutcome::given_up) write_error_line(lock_given_up_line(directories[i].path, limit));
    }
    return locks;
}

}  // namespace lumeko::platform
