// SPDX-License-Identifier: MIT
// Files, directories and display-file replacement on Windows, and its
// paths: a drive letter or a network share in front, "\\" or "/" between
// the names.

#include <aclapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "base/failure.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/stale_temporaries.h"
#include "platform/system.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

// Files and directories on Windows, through the system's own handles: the
// bytes go in and out as they are, with no CR LF translation and no Ctrl-Z
// handling by a C library in between.

namespace {

// FileRenameInfoEx, which mingw-w64's headers hide behind a version test
// no _WIN32_WINNT value passes.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A BBS node showing a display file holds it open, and the renames of one
// run's set wait for such nodes this long in all, then give up with the
// old file still there.
constexpr DWORD kReplaceWaitMs = 10'000;
constexpr DWORD kFirstRetryMs = 10;
constexpr DWORD kLongestRetryMs = 500;
// The attributes a sysop gives a display file that the new one keeps.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The DOS device a name stands for, with or without an extension, in any
// directory ("NUL", "nul.txt", "COM1.ASC"), or "" for an ordinary name.
std::string device_named(const std::string& file_name) {
    std::string name = file_name.substr(0, file_name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const char* device : {"NUL", "CON", "AUX", "PRN"})
        if (name == device) return name;
    const bool port = name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
                      name[3] >= '1' && name[3] <= '9';
    return port ? name : std::string();
}

// The path the system knows a held directory by, in its long form
// ("\\?\C:\BBS"), which takes no device names and no "..".
std::wstring path_of(const HeldDirectory& directory) {
    const HANDLE handle = handle_of(directory.handle());
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0) fail_with_last_error();
    std::wstring path(size, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), size, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= size) fail_with_last_error();
    path.resize(length);
    return path;
}

// A name in a held directory, as the system is to open it: a device by
// its own name ("\\.\NUL"), anything else inside the directory.
std::wstring path_in(const HeldDirectory& directory, const std::string& name) {
    const std::string device = device_named(name);
    if (!device.empty()) return L"\\\\.\\" + wide_from_oem(device);
    std::wstring path = path_of(directory);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + wide_from_oem(name);
}

HeldDirectory hold_directory(const std::wstring& path) {
    // Others may rename and delete around it: holding a directory never
    // stands in the way of the sysop.
    HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail_with_last_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        fail(system_message(ERROR_DIRECTORY));
    }
    return HeldDirectory(file_of(handle));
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

// Waits before the next attempt, the break ending the wait at once, unless
// signals are held (part of the set is in place already): then the wait
// goes on to its end.
void back_off(DWORD& delay, DWORD& waited) {
    act_on_pending_signal();
    if (break_event() && noted_signal() == 0) WaitForSingleObject(break_event(), delay);
    else Sleep(delay);
    act_on_pending_signal();
    waited += delay;
    delay = delay * 2 > kLongestRetryMs ? kLongestRetryMs : delay * 2;
}

}  // namespace

// ---- directories ------------------------------------------------------

void close_handle(FileHandle handle) { CloseHandle(handle_of(handle)); }

// Nobody's entries are passed over here: Windows decides who may put what
// in a directory by its access rules.
const DirectoryFacts& HeldDirectory::facts() const {
    if (!facts_) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle_of(handle_), &info)) fail_with_last_error();
        facts_ = DirectoryFacts{info.dwVolumeSerialNumber,
                                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, false};
    }
    return *facts_;
}

// The root of the drive the run is on.
HeldDirectory open_root_directory() { return hold_directory(L"\\"); }

HeldDirectory open_working_directory() { return hold_directory(L"."); }

std::string working_directory_path() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, path);
    return length > 0 && length <= MAX_PATH ? oem_from_wide(std::wstring_view(path, length)) : std::string(".");
}

HeldDirectory open_drive_or_share(const std::string& prefix) {
    // "C:" alone is drive C's current directory.
    return hold_directory(wide_from_oem(prefix.size() == 2 ? prefix + "." : prefix));
}

HeldDirectory open_subdirectory(const HeldDirectory& directory, const std::string& name, Entry) {
    std::wstring path = path_of(directory);
    if (name == ".") return hold_directory(path);
    if (name == "..") {
        // The long form takes ".." literally: the parent is the path cut.
        const std::size_t separator = path.find_last_of(L'\\');
        const std::size_t root = path.find(L'\\', 4);  // past "\\?\"
        if (separator != std::wstring::npos && separator > root) path.resize(separator);
        return hold_directory(path + (path.back() == L':' ? L"\\" : L""));
    }
    return hold_directory(path_in(directory, name));
}

// Links and junctions are followed by the system itself, as every other
// program there sees them; the lookup sees what they lead to, by name.
Entry open_entry(const HeldDirectory& directory, const std::string& name) {
    const DWORD attributes = GetFileAttributesW(path_in(directory, name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    EntryFacts facts;
    facts.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::directory : EntryKind::other;
    return {kNoFile, facts};
}

HeldDirectory hold_again(const HeldDirectory& directory) {
    HANDLE again = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle_of(directory.handle()), GetCurrentProcess(), &again, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        fail_with_last_error();
    return HeldDirectory(file_of(again));
}

std::string read_link(const Entry&) { fail("links are followed by the system"); }

void list_directory(const HeldDirectory& directory, const std::function<void(std::string_view)>& each) {
    WIN32_FIND_DATAW found{};
    std::wstring pattern = path_of(directory);
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = oem_from_wide(found.cFileName);
        if (name != "." && name != "..") each(name);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
}

// ---- reading ----------------------------------------------------------

OpenedFile open_existing_file(const Location& location) {
    // Others may read, write, rename and delete the file meanwhile: a run
    // never stands in the way of the sysop's editor or another event.
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory too, to tell it apart.
    HANDLE file = CreateFileW(path_in(location.directory, location.name).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

// ---- replacing a display file -----------------------------------------

namespace {

// The identity of the file about to be written over, for the run to
// refuse it (the tag file itself, say) before a byte of it changes.
void let_refuse(const std::wstring& path, const std::function<void(const FileIdentity&)>& refuse) {
    HANDLE old = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (old == INVALID_HANDLE_VALUE) fail_with_last_error();
    FileIdentity identity;
    try {
        identity = identity_of(file_of(old));
    } catch (...) {
        CloseHandle(old);
        throw;
    }
    CloseHandle(old);
    refuse(identity);
}

void decide_and_open(Replacement& replacement, const std::function<void(const FileIdentity&)>& refuse) {
    const Location& target = replacement.target;
    const std::wstring path = path_in(target.directory, target.name);
    if (!device_named(target.name).empty()) {
        // NUL, a printer or a serial line is written in place, never replaced.
        HANDLE device = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) fail_with_last_error();
        replacement.file = file_of(device);
        replacement.kind = ReplacementKind::device;
        return;
    }

    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) fail_with_last_error();
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) fail("Is a directory");
    // Windows refuses to replace a read-only file, and so does the run,
    // before anything is written.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) fail(system_message(ERROR_ACCESS_DENIED));
    if (exists) let_refuse(path, refuse);
    const DWORD kept = exists ? (attributes & kKeptAttributes) : 0;

    std::wstring directory = path_of(target.directory);
    if (directory.empty() || directory.back() != L'\\') directory += L'\\';
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        replacement.temporary = temporary_name(attempt);
        // DELETE: the open temporary is itself renamed over the target.
        file = CreateFileW((directory + wide_from_oem(replacement.temporary)).c_str(),
                           GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, 0, nullptr, CREATE_NEW,
                           kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        replacement.temporary.clear();
        fail_with_last_error();
    }
    replacement.file = file_of(file);
    replacement.kind = ReplacementKind::named_temporary;
    if (exists) keep_access_rules(path, file);
}

std::wstring temporary_path(const Replacement& replacement) {
    return path_in(replacement.target.directory, replacement.temporary);
}

}  // namespace

Replacement begin_replacement(Location target, const std::function<void(const FileIdentity&)>& refuse) {
    Replacement replacement;
    replacement.target = std::move(target);
    try {
        decide_and_open(replacement, refuse);
    } catch (...) {
        abandon_replacement(replacement);
        throw;
    }
    return replacement;
}

// Windows starts no write without waiting for it; FlushFileBuffers does it all.
void start_writing_back(Replacement&) {}

void finish_replacement(Replacement& replacement) {
    if (replacement.kind == ReplacementKind::named_temporary && !FlushFileBuffers(handle_of(replacement.file)))
        fail_with_last_error();
}

namespace {

void close_written(Replacement& replacement) {
    const HANDLE file = handle_of(replacement.file);
    replacement.file = kNoFile;
    if (!CloseHandle(file)) fail_with_last_error();
}

// The open temporary renamed over the target, waiting for a node that
// holds the old file open to let go. The rename is written through to the
// disk with the directory entry, so there is nothing left to flush
// afterwards.
void rename_over_target(Replacement& replacement, DWORD& waited) {
    const std::wstring target = path_in(replacement.target.directory, replacement.target.name);
    const std::wstring temporary = temporary_path(replacement);
    bool by_handle = true;
    DWORD delay = kFirstRetryMs;
    for (;; back_off(delay, waited)) {
        bool done = false;
        if (by_handle) {
            done = rename_open_file(handle_of(replacement.file), target);
            if (!done && rename_by_handle_missing(GetLastError())) {
                // An older system: rename by name, once the temporary is closed.
                by_handle = false;
                close_written(replacement);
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
    if (replacement.file != kNoFile) close_written(replacement);
}

}  // namespace

void Installation::install(Replacement& replacement) {
    switch (replacement.kind) {
    case ReplacementKind::none: return;
    case ReplacementKind::named_temporary: rename_over_target(replacement, waited_ms_); break;
    case ReplacementKind::device:
        write_all(replacement.file, replacement.held.data(), replacement.held.size());
        replacement.held.clear();
        close_written(replacement);
        break;
    case ReplacementKind::unnamed_temporary:
    case ReplacementKind::in_place: fail("not made on this system");
    }
    replacement.kind = ReplacementKind::none;
}

void abandon_replacement(Replacement& replacement) {
    if (replacement.file != kNoFile) CloseHandle(handle_of(replacement.file));
    replacement.file = kNoFile;
    if (replacement.kind == ReplacementKind::named_temporary) DeleteFileW(temporary_path(replacement).c_str());
    replacement.temporary.clear();
    replacement.held.clear();
    replacement.kind = ReplacementKind::none;
}

// ---- directories whose renames are to be synced -----------------------

// Nothing is ever pending: each rename was written through.
Installation::~Installation() { forget(); }
void Installation::add_directory(const Location&) {}
void Installation::sync_directories() { forget(); }
void Installation::forget() { pending_.clear(); }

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
        if (outcome == LockOutcome::held) {
            locks.locked().push_back({directories[i].volume, directories[i].index, false});
            continue;
        }
        CloseHandle(handle_of(mutex));
        locks.held()[i] = kNoFile;
        if (outcome == LockOutcome::given_up) write_error_line(lock_given_up_line(directories[i].path, limit));
    }
    return locks;
}

// Paths on Windows: a drive letter or a network share in front, "\" or "/"
// between the names.

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of the name that starts at `from` and runs to a separator, or 0
// when the name is empty or holds a colon (not a server or share name).
std::size_t end_of_name(std::string_view path, std::size_t from) {
    std::size_t at = from;
    while (at < path.size() && !is_separator(path[at])) {
        if (path[at] == ':') return 0;
        ++at;
    }
    return at == from ? 0 : at;
}

}  // namespace

std::size_t drive_or_share_prefix(std::string_view path) {
    if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':')
        return path.size() > 2 && is_separator(path[2]) ? 3 : 2;
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
    // \\server\share: both names there, or it is no share.
    const std::size_t server_end = end_of_name(path, 2);
    if (server_end == 0 || server_end == path.size()) return 0;
    const std::size_t share_end = end_of_name(path, server_end + 1);
    if (share_end == 0) return 0;
    return share_end < path.size() ? share_end + 1 : share_end;
}

}  // namespace lumeko::platform
