// SPDX-License-Identifier: MIT
// Display-file replacement on Windows, through the system's own handles:
// the bytes go out as they are. write_all is in a file of its own.

#include <aclapi.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/printable_name.h"
#include "platform/reading.h"
#include "platform/replacement.h"
#include "platform/stale_temporaries.h"
#include "platform/system.h"
#include "platform/win32/entry_paths.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

// ---- writing a display file -------------------------------------------

namespace {

// FileRenameInfoEx, which mingw-w64's headers hide behind a version test
// no _WIN32_WINNT value passes.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
// A BBS node showing a display file holds it open, and the renames of one
// run's set wait for such nodes this long in all, then give up with the
// old file still there.
constexpr DWORD kReplaceWaitMs = 10'000;
constexpr DWORD kFirstRetryMs = 10;
constexpr DWORD kLongestRetryMs = 500;
// The attributes a sysop gives a display file that the new one keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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
    const SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION |
                                       ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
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
    pause_unless_signalled(std::chrono::milliseconds(delay));
    waited += delay;
    delay = delay * 2 > kLongestRetryMs ? kLongestRetryMs : delay * 2;
}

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

// A path as cmd reads it back, for a command a message gives the sysop:
// the system's own path of it without the "\\?\" that only programs
// write, in double quotes, which no Windows name holds.
std::string cmd_quoted(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path.replace(0, 8, L"\\\\");
    else if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
    return printable_name("\"" + oem_from_wide(path) + "\"");
}

// Access denied, with what the sysop can do about it: a read-only file is
// the attribute's doing; a temporary refused names the directory.
[[noreturn]] void fail_refused(DWORD error, const std::string& what_to_do) {
    fail(system_message(error) + " (" + what_to_do + ")");
}

// The attributes of the file at the target's name, which the new one
// replaces, or nothing for a name that holds none; refused as the run
// refuses it before anything is made.
std::optional<DWORD> file_to_replace(const std::wstring& path, const std::function<void(const FileIdentity&)>& refuse) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) fail_with_last_error();
    if (!exists) return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail("Is a directory");
    // Windows refuses to replace a read-only file, and so does the run,
    // before anything is written.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        fail_refused(ERROR_ACCESS_DENIED, "it is read-only: attrib -r " + cmd_quoted(path));
    let_refuse(path, refuse);
    return attributes;
}

}  // namespace

// The steps that look into a replacement, each system's own.
struct Replacement::Steps {
    static void decide_and_open(Replacement& replacement, const std::function<void(const FileIdentity&)>& refuse);
    static std::wstring temporary_path(const Replacement& replacement);
    static void close_written(Replacement& replacement);
    static void rename_over_target(Replacement& replacement, DWORD& waited);
};

void Replacement::Steps::decide_and_open(Replacement& replacement,
                                         const std::function<void(const FileIdentity&)>& refuse) {
    const Location& target = replacement.target_;
    const std::wstring path = path_in(target.directory, target.name, target.text);
    if (!device_named(target.name).empty()) {
        // NUL, a printer or a serial line is written in place, never replaced.
        HANDLE device = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) fail_with_last_error();
        replacement.file_ = file_of(device);
        replacement.kind_ = Kind::device;
        return;
    }

    const std::optional<DWORD> attributes = file_to_replace(path, refuse);
    const bool exists = attributes.has_value();
    const DWORD kept = exists ? (*attributes & kKeptAttributes) : 0;

    std::wstring directory = path_of(target.directory);
    if (directory.empty() || directory.back() != L'\\') directory += L'\\';
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        replacement.temporary_ = temporary_name(attempt);
        // DELETE: the open temporary is itself renamed over the target.
        file = CreateFileW((directory + wide_from_oem(replacement.temporary_)).c_str(),
                           GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, 0, nullptr, CREATE_NEW,
                           kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        replacement.temporary_.clear();
        if (error == ERROR_ACCESS_DENIED)
            fail_refused(error, "cannot write in " + cmd_quoted(path_of(target.directory)));
        fail(system_message(error));
    }
    replacement.file_ = file_of(file);
    replacement.kind_ = Kind::named_temporary;
    if (exists) keep_access_rules(path, file);
}

std::wstring Replacement::Steps::temporary_path(const Replacement& replacement) {
    return path_in(replacement.target_.directory, replacement.temporary_);
}

void Replacement::Steps::close_written(Replacement& replacement) {
    const HANDLE file = handle_of(replacement.file_);
    replacement.file_ = kNoFile;
    if (!CloseHandle(file)) fail_with_last_error();
}

// The open temporary renamed over the target, waiting for a node that
// holds the old file open to let go. The rename is written through to the
// disk with the directory entry, so there is nothing left to flush
// afterwards.
void Replacement::Steps::rename_over_target(Replacement& replacement, DWORD& waited) {
    const std::wstring target = path_in(replacement.target_.directory, replacement.target_.name,
                                        replacement.target_.text);
    const std::wstring temporary = temporary_path(replacement);
    bool by_handle = true;
    DWORD delay = kFirstRetryMs;
    for (;; back_off(delay, waited)) {
        bool done = false;
        if (by_handle) {
            done = rename_open_file(handle_of(replacement.file_), target);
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
        // The old file stays, the temporary goes (abandon), and
        // the line on standard error says what held it.
        if (!worth_waiting_for(error) || waited >= kReplaceWaitMs) fail(system_message(error));
    }
    replacement.temporary_.clear();
    if (replacement.file_ != kNoFile) close_written(replacement);
}

Replacement begin_replacement(Location target, const std::function<void(const FileIdentity&)>& refuse) {
    Replacement replacement;
    replacement.target_ = std::move(target);
    try {
        Replacement::Steps::decide_and_open(replacement, refuse);
    } catch (...) {
        replacement.abandon();
        throw;
    }
    return replacement;
}

bool names_a_device(const Location& target) { return !device_named(target.name).empty(); }

// Whether the directory lets a file be made is known only by making one;
// the plan is the one a directory that does gets.
ReplacementPlan plan_replacement(const Location& target, const std::function<void(const FileIdentity&)>& refuse) {
    if (names_a_device(target)) return ReplacementPlan::device;
    return file_to_replace(path_in(target.directory, target.name), refuse) ? ReplacementPlan::over_file
                                                                           : ReplacementPlan::new_file;
}

void Replacement::write(const char* bytes, std::size_t size) {
    if (kind_ == Kind::device) held_.append(bytes, size);
    else write_all(file_, bytes, size);
}

// Windows starts no write without waiting for it; FlushFileBuffers does it all.
void Replacement::start_writing_back() {}

void Replacement::finish() {
    if (kind_ == Kind::named_temporary && !FlushFileBuffers(handle_of(file_))) fail_with_last_error();
}

bool Replacement::install_must_hold_signals(bool set_partly_in_place) const {
    return kind_ != Kind::device && set_partly_in_place;
}

// A directory made at the name since it was looked at would stop the
// rename; who may replace what is the system's own business here.
void Replacement::check_target() const {
    if (kind_ != Kind::named_temporary) return;
    const DWORD attributes = GetFileAttributesW(path_in(target_.directory, target_.name, target_.text).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail_not_used("a directory holds the name");
}

// A rename here replaces the old file for good: nothing can be put back.
void Installation::install(Replacement& replacement) {
    using Kind = Replacement::Kind;
    using Steps = Replacement::Steps;
    const Placed placed = replacement.kind_ == Kind::none ? Placed::nothing : Placed::for_good;
    switch (replacement.kind_) {
    case Kind::none: break;
    case Kind::named_temporary: Steps::rename_over_target(replacement, waited_ms_); break;
    case Kind::device:
        write_all(replacement.file_, replacement.held_.data(), replacement.held_.size());
        replacement.held_.clear();
        Steps::close_written(replacement);
        break;
    case Kind::unnamed_temporary:
    case Kind::in_place: fail("not made on this system");
    }
    replacement.kind_ = Kind::none;
    installed_.push_back({placed, kNoFile, {}, {}});
}

std::vector<std::size_t> Installation::put_back() {
    std::vector<std::size_t> still_new;
    for (std::size_t i = 0; i < installed_.size(); ++i)
        if (installed_[i].placed != Placed::nothing) still_new.push_back(i);
    keep_new();
    return still_new;
}

void Installation::keep_new() { installed_.clear(); }

void Replacement::abandon() {
    if (file_ != kNoFile) CloseHandle(handle_of(file_));
    file_ = kNoFile;
    if (kind_ == Kind::named_temporary) DeleteFileW(Steps::temporary_path(*this).c_str());
    temporary_.clear();
    held_.clear();
    kind_ = Kind::none;
}

// ---- directories whose renames are to be synced -----------------------

// Nothing is ever pending: each rename was written through.
Installation::~Installation() { forget(); }
FileHandle Installation::add_directory(const Location&) { return kNoFile; }
void Installation::sync_directories() { forget(); }
void Installation::forget() {
    keep_new();
    pending_.clear();
}

}  // namespace lumeko::platform
