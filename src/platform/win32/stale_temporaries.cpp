// SPDX-License-Identifier: MIT
// Named temporaries on Windows: the process id and the moment the process
// was created in the name, so a later run can tell whether the run that
// made one still lives, even once the id is another process's.

#include <aclapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entries.h"
#include "platform/handles.h"
#include "platform/stale_temporaries.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

namespace {

constexpr std::size_t kCreatedDigits = 16;

std::uint64_t created_of(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

std::wstring path_of(const HeldDirectory& directory) {
    const HANDLE handle = handle_of(directory.handle());
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0) return {};
    std::wstring path(size, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), size, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= size) return {};
    path.resize(length);
    if (path.back() != L'\\') path += L'\\';
    return path;
}

// Who the runner's new files belong to: its user, or its token's default
// owner instead (the Administrators group, for an elevated run).
struct Runner {
    std::vector<unsigned char> user;
    std::vector<unsigned char> owner;
};

std::vector<unsigned char> token_information(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    if (size == 0 || !GetTokenInformation(token, what, information.data(), size, &size)) information.clear();
    return information;
}

Runner the_runner() {
    Runner runner;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return runner;
    runner.user = token_information(token, TokenUser);
    runner.owner = token_information(token, TokenOwner);
    CloseHandle(token);
    return runner;
}

bool owned_by(HANDLE file, const Runner& runner) {
    PSID file_owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &file_owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    const bool runners = file_owner != nullptr &&
                         ((!runner.user.empty() &&
                           EqualSid(file_owner, reinterpret_cast<const TOKEN_USER*>(runner.user.data())->User.Sid)) ||
                          (!runner.owner.empty() &&
                           EqualSid(file_owner, reinterpret_cast<const TOKEN_OWNER*>(runner.owner.data())->Owner)));
    LocalFree(descriptor);
    return runners;
}

}  // namespace

RunMark this_run() {
    char mark[kCreatedDigits + 1];
    std::snprintf(mark, sizeof mark, "%016llx", static_cast<unsigned long long>(created_of(GetCurrentProcess())));
    return {GetCurrentProcessId(), mark};
}

std::uint64_t fresh_stamp() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart);
}

// A run is gone once no process has its id, or the one that has it was
// created at another moment, or has ended while someone holds it open. A
// process the runner may not look into is taken for that run.
bool run_is_gone(const RunMark& run) {
    if (run.mark.size() != kCreatedDigits || run.process > MAXDWORD) return false;
    const std::uint64_t created = std::strtoull(run.mark.c_str(), nullptr, 16);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(run.process));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD status = 0;
    const bool gone = created_of(process) != created ||
                      (GetExitCodeProcess(process, &status) && status != STILL_ACTIVE);
    CloseHandle(process);
    return gone;
}

std::vector<std::string> names_starting_with(const HeldDirectory& directory, std::string_view prefix) {
    std::vector<std::string> found;
    list_directory(directory, [&](std::string_view name) {
        if (name.substr(0, prefix.size()) == prefix) found.emplace_back(name);
    });
    return found;
}

// The entry is opened as itself, a link or junction not followed, judged by
// what that opening finds, and removed through the same opening.
void remove_runners_own_file(const HeldDirectory& directory, const std::string& name) {
    const std::wstring path = path_of(directory);
    if (path.empty()) return;
    HANDLE file = CreateFileW((path + wide_from_oem(name)).c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool own_file = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                          !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                          info.nNumberOfLinks == 1 && owned_by(file, the_runner());
    if (own_file) {
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    }
    CloseHandle(file);
}

}  // namespace lumeko::platform
