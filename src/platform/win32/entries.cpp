// SPDX-License-Identifier: MIT
// Directories and the names in them on Windows, and its paths: a drive
// letter or a network share in front, "\\" or "/" between the names.

#include <string>

#include "base/failure.h"
#include "platform/entries.h"
#include "platform/win32/entry_paths.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

// The DOS device a name stands for, with or without an extension, in any
// directory ("NUL", "nul.txt", "COM1.ASC"), or "" for an ordinary name.
std::string device_named(const std::string& file_name) {
    std::string name = file_name.substr(0, file_name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const char* device : {"NUL", "CON", "AUX", "PRN"})
        if (name == device) return name;
    const bool port = name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' &&
                      name[3] <= '9';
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
std::wstring path_in(const HeldDirectory& directory, const std::string& name, NameText text) {
    const std::string device = device_named(name);
    if (!device.empty()) return L"\\\\.\\" + wide_from_oem(device);
    std::wstring path = path_of(directory);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + wide_from_name(name, text);
}

namespace {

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

}  // namespace

// ---- directories ------------------------------------------------------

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

std::string path_in_directory(const std::string& directory_path, const std::string& name) {
    if (directory_path.empty()) return name;
    // "C:" alone is a drive's current directory: the name goes straight on.
    const char last = directory_path.back();
    return last == '\\' || last == '/' || last == ':' ? directory_path + name : directory_path + "\\" + name;
}

HeldDirectory open_drive_or_share(const std::string& prefix, NameText text) {
    // "C:" alone is drive C's current directory.
    return hold_directory(wide_from_name(prefix.size() == 2 ? prefix + "." : prefix, text));
}

HeldDirectory open_subdirectory(const HeldDirectory& directory, const std::string& name, Entry, NameText text) {
    std::wstring path = path_of(directory);
    if (name == ".") return hold_directory(path);
    if (name == "..") {
        // The long form takes ".." literally: the parent is the path cut.
        const std::size_t separator = path.find_last_of(L'\\');
        const std::size_t root = path.find(L'\\', 4);  // past "\\?\"
        if (separator != std::wstring::npos && separator > root) path.resize(separator);
        return hold_directory(path + (path.back() == L':' ? L"\\" : L""));
    }
    return hold_directory(path_in(directory, name, text));
}

// Links and junctions are followed by the system itself, as every other
// program there sees them; the lookup sees what they lead to, by name.
Entry open_entry(const HeldDirectory& directory, const std::string& name, NameText text) {
    const DWORD attributes = GetFileAttributesW(path_in(directory, name, text).c_str());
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
    return HeldDirectory(file_of(again), directory);
}

std::string read_link(const Entry&) { fail("links are followed by the system"); }

void list_directory(const HeldDirectory& directory, const std::function<void(std::string_view)>& each, NameText text) {
    WIN32_FIND_DATAW found{};
    std::wstring pattern = path_of(directory);
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = name_from_wide(found.cFileName, text);
        if (name != "." && name != "..") each(name);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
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
