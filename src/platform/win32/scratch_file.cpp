// SPDX-License-Identifier: MIT
// A copy of what can be read only once, on Windows.

#include <string>

#include "base/failure.h"
#include "platform/scratch_file.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

// ---- a copy of what can be read only once -----------------------------

ScratchFile create_scratch_file() {
    wchar_t directory[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH) fail_with_last_error();
    ScratchFile scratch{kNoFile, oem_from_wide(std::wstring_view(directory, length))};
    // GetTempFileNameW makes the file, under a name of its own; opened
    // again to be deleted on close, it goes with the run however it ends.
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(directory, L"lmk", 0, name) == 0)
        fail_about("cannot create a temporary file in " + scratch.directory, system_message(GetLastError()));
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileW(name);
        fail_about("cannot create a temporary file in " + scratch.directory, system_message(error));
    }
    scratch.file = file_of(file);
    return scratch;
}

void append_to_scratch(const ScratchFile& scratch, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD put = 0;
        const BOOL written = retry_cancelled(
            [&] { return WriteFile(handle_of(scratch.file), bytes, static_cast<DWORD>(size), &put, nullptr); });
        if (!written || put == 0)
            fail("copying into " + scratch.directory + ": " +
                 system_message(written ? static_cast<DWORD>(ERROR_DISK_FULL) : GetLastError()));
        bytes += put;
        size -= put;
    }
}

}  // namespace lumeko::platform
