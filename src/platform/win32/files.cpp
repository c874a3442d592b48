// Files and directories on Windows, through the system's own handles: the
// bytes go in and out as they are, with no CR LF translation and no Ctrl-Z
// handling by a C library in between.

#include <aclapi.h>

#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/system.h"
#include "run/error_trap.h"

namespace lumeko::platform {

namespace {

// FileRenameInfoEx, which mingw-w64's headers hide behind a version test
// no _WIN32_WINNT value passes.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A BBS node showing the display file holds it open, and the rename waits
// for it this long in all, then gives up with the old file still there.
constexpr DWORD kReplaceWaitMs = 10'000;
constexpr DWORD kFirstRetryMs = 10;
constexpr DWORD kLongestRetryMs = 500;
// The attributes a sysop gives a display file that the new one keeps.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string directory_of(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        // "C:NAME" is in drive C's current directory.
        return drive_or_share_prefix(path) == 2 ? path.substr(0, 2) : ".";
    }
    return path.substr(0, separator + 1);
}

std::string inside(const std::string& directory, const std::string& name) {
    if (directory.empty() || is_separator(directory.back()) || directory.back() == ':') return directory + name;
    return directory + "\\" + name;
}

// A name for the temporary that will become the display file. CREATE_NEW
// does the real work of keeping it private; the name only has to be
// unlikely to be taken.
std::string temporary_name(const std::string& directory, unsigned attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    char name[64];
    std::snprintf(name, sizeof name, ".lumeko-%lu-%llx-%u.tmp", GetCurrentProcessId(),
                  static_cast<unsigned long long>(now.QuadPart), attempt);
    return inside(directory, name);
}

// DOS device names, with or without an extension, in any directory:
// Windows opens the device whatever directory the path names.
bool names_a_device(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/:");
    std::string name = path.substr(separator == std::string::npos ? 0 : separator + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const char* device : {"NUL", "CON", "AUX", "PRN"})
        if (name == device) return true;
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' &&
           name[3] <= '9';
}

std::int64_t nanoseconds(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

// The new file gets the old one's access rules, as ReplaceFileW gives them,
// so a node account that could read the display file still can.
void keep_access_rules(const std::wstring& target, HANDLE temporary) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return;  // a file system without access rules (FAT)
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                        ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD set = SetSecurityInfo(temporary, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    if (set != ERROR_SUCCESS) fail(system_message(set));
}

bool worth_waiting_for(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool rename_by_handle_missing(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The temporary, still open, renamed over the target in one step where
// the system can do it by handle (the old file's readers keep theirs).
bool rename_open_file(HANDLE file, const std::wstring& target_full) {
    std::vector<unsigned char> block(sizeof(FILE_RENAME_INFO) + target_full.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target_full.size() * sizeof(wchar_t));
    target_full.copy(rename->FileName, target_full.size());
    rename->FileName[target_full.size()] = L'\0';
    return SetFileInformationByHandle(file, kRenameInfoEx, rename, static_cast<DWORD>(block.size())) != 0;
}

std::wstring full_path(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) fail_with_last_error();
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(length);
    return full;
}

// Waits before the next attempt, the break ending the wait at once.
void back_off(DWORD& delay, DWORD& waited) {
    if (break_event()) WaitForSingleObject(break_event(), delay);
    else Sleep(delay);
    act_on_pending_signal();
    waited += delay;
    delay = delay * 2 > kLongestRetryMs ? kLongestRetryMs : delay * 2;
}

}  // namespace

// ---- reading ----------------------------------------------------------

FileHandle open_existing_file(const std::string& path) {
    // Others may read, write, rename and delete the file meanwhile: a run
    // never stands in the way of the sysop's editor or another event.
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory too, to tell it apart.
    HANDLE file = CreateFileW(wide_from_oem(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail_with_last_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        fail("not a readable file");
    }
    return file_of(file);
}

std::size_t read_block(FileHandle file, char* into, std::size_t size) {
    DWORD got = 0;
    const BOOL read = retry_cancelled(
        [&] { return ReadFile(handle_of(file), into, static_cast<DWORD>(size), &got, nullptr); });
    // A pipe whose writer has gone is the end of its data.
    if (!read && GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF) fail_with_last_error();
    return read ? got : 0;
}

bool seek_to(FileHandle file, std::uint64_t offset) {
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_of(file), at, nullptr, FILE_BEGIN) != 0;
}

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

// ---- replacing a display file -----------------------------------------

Replacement begin_replacement(const std::string& target) {
    Replacement replacement;
    replacement.target = target;
    const std::wstring wide_target = wide_from_oem(target);

    if (names_a_device(target)) {
        // NUL, a printer or a serial line is written in place, never replaced.
        HANDLE device = CreateFileW(wide_target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) fail_with_last_error();
        if (GetFileType(device) != FILE_TYPE_DISK) {
            replacement.file = file_of(device);
            return replacement;
        }
        CloseHandle(device);  // a plain file of that name, where Windows allows one
    }

    const DWORD attributes = GetFileAttributesW(wide_target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) fail_with_last_error();
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) fail("display path is a directory");
    // Windows refuses to replace a read-only file, and so does the run,
    // before anything is written.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) fail(system_message(ERROR_ACCESS_DENIED));
    replacement.keep_mode = exists;
    replacement.mode = exists ? (attributes & kKeptAttributes) : 0;

    const std::string directory = directory_of(target);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        replacement.temporary = temporary_name(directory, attempt);
        // DELETE: the open temporary is itself renamed over the target.
        file = CreateFileW(wide_from_oem(replacement.temporary).c_str(),
                           GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, 0, nullptr, CREATE_NEW,
                           replacement.mode ? replacement.mode : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        replacement.temporary.clear();
        fail_with_last_error();
    }
    replacement.file = file_of(file);
    if (exists) {
        try {
            keep_access_rules(wide_target, file);
        } catch (...) {
            abandon_replacement(replacement);
            throw;
        }
    }
    return replacement;
}

void commit_replacement(Replacement& replacement) {
    const HANDLE file = handle_of(replacement.file);
    if (replacement.temporary.empty()) {
        replacement.file = kNoFile;
        if (!CloseHandle(file)) fail_with_last_error();
        return;
    }
    // On disk before the rename, so a crash never leaves an empty file
    // under the display file's name.
    if (!FlushFileBuffers(file)) fail_with_last_error();

    const std::wstring target = full_path(wide_from_oem(replacement.target));
    const std::wstring temporary = wide_from_oem(replacement.temporary);
    bool by_handle = true;
    DWORD delay = kFirstRetryMs;
    for (DWORD waited = 0;; back_off(delay, waited)) {
        bool done = false;
        if (by_handle) {
            done = rename_open_file(file, target);
            if (!done && rename_by_handle_missing(GetLastError())) {
                // An older system: rename by name, once the temporary is closed.
                by_handle = false;
                replacement.file = kNoFile;
                if (!CloseHandle(file)) fail_with_last_error();
            }
        }
        if (!by_handle)
            done = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (done) break;
        const DWORD error = GetLastError();
        // The old file stays, the temporary goes (abandon_replacement), and
        // the line on standard error says what held it.
        if (!worth_waiting_for(error) || waited >= kReplaceWaitMs) fail(system_message(error));
    }
    replacement.temporary.clear();
    if (replacement.file != kNoFile) {
        replacement.file = kNoFile;
        if (!CloseHandle(file)) fail_with_last_error();
    }
}

void abandon_replacement(Replacement& replacement) {
    if (replacement.file != kNoFile) CloseHandle(handle_of(replacement.file));
    replacement.file = kNoFile;
    if (!replacement.temporary.empty()) DeleteFileW(wide_from_oem(replacement.temporary).c_str());
    replacement.temporary.clear();
}

// ---- directories ------------------------------------------------------

bool entry_exists(const std::string& path) {
    return GetFileAttributesW(wide_from_oem(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void list_directory(const std::string& directory, const std::function<void(std::string_view)>& each) {
    WIN32_FIND_DATAW found{};
    HANDLE listing = FindFirstFileExW(wide_from_oem(inside(directory, "*")).c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = oem_from_wide(found.cFileName);
        if (name != "." && name != "..") each(name);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
}

}  // namespace lumeko::platform
