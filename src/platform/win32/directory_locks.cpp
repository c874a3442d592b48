// SPDX-License-Identifier: MIT
// The calls a display directory is locked with on Windows: a mutex for
// every session on the machine, which the system lets go when the run
// ends, however it ends.

#include <cwchar>

#include "platform/directory_locks.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

// One mutex per directory, named for what the directory is (its volume
// serial and file ID), not for how a path spells it.
FileHandle open_to_lock(const HeldDirectory& directory) {
    const DirectoryFacts& facts = directory.facts();
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\lumeko-%08lx-%016llx",
                  static_cast<unsigned long>(facts.device), static_cast<unsigned long long>(facts.inode));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    return mutex ? file_of(mutex) : kNoFile;
}

// A mutex whose owner died without letting go is held all the same.
LockTry try_lock(FileHandle lock) {
    switch (WaitForSingleObject(handle_of(lock), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: return LockTry::held;
    case WAIT_TIMEOUT: return LockTry::busy;
    default: return LockTry::cannot_lock;
    }
}

// A mutex not owned refuses ReleaseMutex, which is harmless.
void let_lock_go(FileHandle lock) {
    ReleaseMutex(handle_of(lock));
    CloseHandle(handle_of(lock));
}

}  // namespace lumeko::platform
