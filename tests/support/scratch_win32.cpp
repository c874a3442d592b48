// SPDX-License-Identifier: MIT
// The test fixtures on Windows: a scratch directory in the user's temporary
// directory, and the built lumeko.exe run there through CreateProcess with
// its standard output in a pipe. What needs /proc or POSIX signals (holding
// a run at its console, a file-size limit, the run's descriptors) has no
// counterpart here; the tests of it are built on POSIX only.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace lumeko_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> made{0};
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0) throw std::runtime_error("no temporary directory");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::path(std::wstring(temp, length)) /
                                   ("lumeko-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                    std::to_string(made++) + "-" + std::to_string(GetTickCount64()));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Some tests make files read-only; take that away first.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const { write_file(at(name), bytes); }

std::string ScratchDir::read(const std::string& name) const {
    if (!exists(name)) {
        ADD_FAILURE() << name << " is missing";
        return "";
    }
    return read_file(at(name));
}

bool ScratchDir::exists(const std::string& name) const {
    return GetFileAttributesA(at(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void ScratchDir::make_dir(const std::string& name) const {
    if (!CreateDirectoryA(at(name).c_str(), nullptr)) throw std::runtime_error("mkdir " + name);
}

std::vector<std::string> ScratchDir::listing(const std::string& subdir) const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(subdir.empty() ? path_ : at(subdir), ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A Windows process always exits, with the status it was ended with.
std::string describe(const Ending& ending) {
    return (ending.killed ? "killed(" : "exited(") + std::to_string(ending.number) + ")";
}

CapturedConsole::CapturedConsole(const ScratchDir& dir, const std::string& name) : path_(dir.at(name)) {
    const HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path_);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

CapturedConsole::~CapturedConsole() { close(); }

void CapturedConsole::close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

std::string CapturedConsole::bytes() {
    close();
    return read_file(path_);
}

namespace {

// The build names the program by its path on the build machine; under Wine
// that file system is drive Z:.
std::string windows_path(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

struct OwnedHandle {
    HANDLE handle = nullptr;
    ~OwnedHandle() {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

}  // namespace

std::string program_path() { return windows_path(LUMEKO_BINARY); }

namespace {

RunResult run_command_line(const ScratchDir& dir, std::string command, const std::function<void()>& before_going);

}  // namespace

RunResult run_lumeko(const ScratchDir& dir, const std::vector<std::string>& args, const RunOptions& options) {
    if (options.file_size_limit >= 0 || options.while_running || !options.hold_after.empty())
        throw std::runtime_error("a file-size limit and holding a run need POSIX");
    // The command line as a sysop types it: the arguments joined by spaces,
    // so the run's command tail is the one a POSIX run builds from them. An
    // argument with a space in it, or none at all, is quoted, so that the
    // program's own argv still holds it as one.
    std::string command = "\"" + (options.short_lock_wait ? windows_path(LUMEKO_SHORT_LOCK_BINARY) : program_path()) +
                          "\"";
    for (const std::string& arg : args)
        command += arg.empty() || arg.find_first_of(" \t") != std::string::npos ? " \"" + arg + "\"" : " " + arg;
    return run_command_line(dir, command, options.before_going);
}

RunResult run_command_line(const ScratchDir& dir, std::string command) { return run_command_line(dir, command, {}); }

namespace {

RunResult run_command_line(const ScratchDir& dir, std::string command, const std::function<void()>& before_going) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    OwnedHandle out_read, out_write, in_null, error_read, error;
    if (!CreatePipe(&out_read.handle, &out_write.handle, &inherited, 0)) throw std::runtime_error("pipe");
    SetHandleInformation(out_read.handle, HANDLE_FLAG_INHERIT, 0);
    // Standard error in a pipe of its own, read once the run has ended: the
    // program writes a line or two there, far less than the pipe holds.
    if (!CreatePipe(&error_read.handle, &error.handle, &inherited, 1 << 20)) throw std::runtime_error("pipe");
    SetHandleInformation(error_read.handle, HANDLE_FLAG_INHERIT, 0);
    in_null.handle = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                                 nullptr);

    // Only these handles go to the child, so a run started from another
    // thread at the same time never holds this run's pipe open.
    HANDLE given[3] = {in_null.handle, out_write.handle, error.handle};
    const DWORD given_count = 3;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attribute_block(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_block.data());
    InitializeProcThreadAttributeList(attributes, 1, 0, &size);
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, given, given_count * sizeof(HANDLE),
                              nullptr, nullptr);

    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in_null.handle;
    startup.StartupInfo.hStdOutput = out_write.handle;
    startup.StartupInfo.hStdError = error.handle;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    // Wine, with thousands of runs started from several threads on a busy
    // machine, now and then refuses a start for a moment: try again.
    BOOL started = FALSE;
    DWORD error_code = 0;
    for (int attempt = 0; attempt < 20 && !started; ++attempt) {
        if (attempt > 0) Sleep(50);
        started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                 EXTENDED_STARTUPINFO_PRESENT | (before_going ? CREATE_SUSPENDED : 0), nullptr,
                                 dir.path().c_str(), &startup.StartupInfo, &process);
        if (!started) error_code = GetLastError();
    }
    DeleteProcThreadAttributeList(attributes);
    if (!started) throw std::runtime_error("cannot start " + command + ": error " + std::to_string(error_code));
    if (before_going) {
        before_going();
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    CloseHandle(out_write.handle);
    out_write.handle = nullptr;
    CloseHandle(error.handle);
    error.handle = nullptr;

    RunResult result;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(out_read.handle, chunk, sizeof chunk, &got, nullptr) && got > 0) result.out.append(chunk, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    while (ReadFile(error_read.handle, chunk, sizeof chunk, &got, nullptr) && got > 0) result.err.append(chunk, got);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    result.status = static_cast<int>(status);
    result.ending = exited(result.status);
    return result;
}

}  // namespace

}  // namespace lumeko_test
