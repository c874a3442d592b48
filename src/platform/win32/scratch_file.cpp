// SPDX-License-Identifier: MIT
// A copy of what can be read only once, on Windows.

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "platform/scratch_file.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

// ---- a copy of what can be read only once -----------------------------

namespace {

// The space for this user (less any quota) and the size of the disk the
// copy is on, in bytes; false where Windows will not say.
bool disk_figures(const ScratchFile& scratch, std::uint64_t& left_for_users, std::uint64_t& size) {
    ULARGE_INTEGER for_caller{}, total{};
    if (!GetDiskFreeSpaceExW(wide_from_oem(scratch.directory).c_str(), &for_caller, &total, nullptr)) return false;
    left_for_users = for_caller.QuadPart;
    size = total.QuadPart;
    return true;
}

}  // namespace

ScratchFile create_scratch_file() {
    wchar_t directory[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH) fail_with_last_error();
    ScratchFile scratch;
    scratch.directory = oem_from_wide(std::wstring_view(directory, length));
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
    std::uint64_t size = 0;
    scratch.disk_watched = disk_figures(scratch, scratch.free_at_start, size);
    return scratch;
}

void append_to_scratch(ScratchFile& scratch, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD put = 0;
        const BOOL written = retry_cancelled(
            [&] { return WriteFile(handle_of(scratch.file), bytes, static_cast<DWORD>(size), &put, nullptr); });
        if (!written || put == 0)
            fail("copying into " + scratch.directory + ": " +
                 system_message(written ? static_cast<DWORD>(ERROR_DISK_FULL) : GetLastError()));
        bytes += put;
        size -= put;
        const std::uint64_t before = scratch.copied;
        scratch.copied += put;
        std::uint64_t left_for_users = 0, disk_size = 0;
        if (scratch.disk_watched && scratch.copied / kScratchCheckBytes != before / kScratchCheckBytes &&
            disk_figures(scratch, left_for_users, disk_size) &&
            copy_crowds_the_disk(scratch, left_for_users, disk_size))
            fail("copying into " + scratch.directory + ": would leave less than a tenth of the file system free");
    }
}

}  // namespace lumeko::platform
