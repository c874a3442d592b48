// SPDX-License-Identifier: MIT
// Reading an existing file on Windows, through the system's own handles:
// the bytes come as they are, with no CR LF translation and no Ctrl-Z
// handling by a C library in between. read_block is in a file of its own.

#include "base/failure.h"
#include "platform/reading.h"
#include "platform/win32/entry_paths.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

namespace {

std::int64_t nanoseconds(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

}  // namespace

// ---- reading ----------------------------------------------------------

OpenedFile open_existing_file(const Location& location) {
    // Others may read, write, rename and delete the file meanwhile: a run
    // never stands in the way of the sysop's editor or another event.
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory too, to tell it apart.
    HANDLE file = CreateFileW(path_in(location.directory, location.name, location.text).c_str(), GENERIC_READ,
                              kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail_with_last_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        fail("Is a directory");
    }
    try {
        return {file_of(file), identity_of(file_of(file))};
    } catch (...) {
        CloseHandle(file);
        throw;
    }
}

bool reads_only_once(FileHandle file) { return GetFileType(handle_of(file)) != FILE_TYPE_DISK; }

bool seek_to(FileHandle file, std::uint64_t offset) {
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_of(file), at, nullptr, FILE_BEGIN) != 0;
}

// Links are followed by the system, so a display path's identity is
// checked as it is opened.
std::optional<FileIdentity> identity_of(const Entry&) { return std::nullopt; }

FileIdentity identity_of(FileHandle file) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(handle_of(file), &info) ||
        !GetFileInformationByHandleEx(handle_of(file), FileBasicInfo, &times, sizeof times))
        fail_with_last_error();
    FILETIME changed{static_cast<DWORD>(times.ChangeTime.LowPart), static_cast<DWORD>(times.ChangeTime.HighPart)};
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
            (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
            nanoseconds(info.ftLastWriteTime),
            nanoseconds(changed),
            GetFileType(handle_of(file)) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)};
}

void close_reading_file(FileHandle file) { CloseHandle(handle_of(file)); }

}  // namespace lumeko::platform
