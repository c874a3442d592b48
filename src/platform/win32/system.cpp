// SPDX-License-Identifier: MIT
// What a run asks of Windows besides files and the console: the break key
// and the console events that end a run, the clock, the processor, random
// bytes, the command line and the working directory.

#include <atomic>
#include <chrono>
#include <csignal>

#include "platform/system.h"
#include "platform/win32/win32_support.h"

// After <windows.h>, whose types it uses.
#include <bcrypt.h>

namespace lumeko::platform {

// The break key and the console events that end a run, on Windows. The
// console calls the handler on a thread of its own; the handler only notes
// the event, as a POSIX signal handler does, and the run acts on it on its
// own thread: Ctrl-C and Ctrl-Break as the break (exit status 130), the
// console window closed, a logoff or a shutdown as SIGTERM (143).

namespace {

// The event noted first, as the number of the POSIX signal it stands for;
// the only state the handler has, as a signal handler has nowhere else to
// put what it saw.
std::atomic<int> first_event{0};
HANDLE noted = nullptr;       // set with the first event, for waits to end at once
HANDLE run_thread = nullptr;  // the run's thread, whose blocking call the break cuts short

BOOL WINAPI note_console_event(DWORD event) {
    int number = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: number = SIGINT; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: number = SIGTERM; break;
    default: return FALSE;
    }
    int none = 0;
    first_event.compare_exchange_strong(none, number);
    SetEvent(noted);
    // A read from a pipe that nobody writes to would never return by
    // itself.
    CancelSynchronousIo(run_thread);
    // Windows ends the process as soon as the handler of a close, logoff
    // or shutdown returns; this one waits, so the run finishes its clean-up
    // and its own return ends the process (the system waits some seconds).
    if (number == SIGTERM) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

HANDLE break_event() { return noted; }

void start_noting_signals() {
    noted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &run_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(note_console_event, TRUE);
    // A scheduled run has nobody to answer a "drive not ready" box: a
    // missing drive is a failed open, which reaches the error trap.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

int noted_signal() { return first_event.load(); }

// The break ends the wait at once, unless one was noted already and is
// held (SignalsHeld): then the wait goes on to its end.
void pause_unless_signalled(std::chrono::milliseconds length) {
    act_on_pending_signal();
    const auto ms = static_cast<DWORD>(length.count());
    if (break_event() && noted_signal() == 0) WaitForSingleObject(break_event(), ms);
    else Sleep(ms);
    act_on_pending_signal();
}

// The local time of day on Windows.

LocalTime local_time_of_day() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

// What the processor can do, on Windows.

// Windows runs on ARM only where NEON is there, and on 64-bit ARM it is
// part of the architecture.
bool processor_has_neon() {
#if defined(__aarch64__) || defined(_M_ARM64) || defined(__arm__) || defined(_M_ARM)
    return true;
#else
    return false;
#endif
}

bool processor_has_avx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Unpredictable bytes from the system's generator on Windows.

bool random_bytes(unsigned char* into, std::size_t size) {
    // The system's preferred generator is seeded by the time any program
    // runs, and never waits; a failure leaves the time of day to seed from.
    return BCryptGenRandom(nullptr, into, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

// The command line on Windows: the program gets it whole, as DOS gave a
// program its command tail, and splits it itself.

std::optional<std::string> system_command_tail() {
    const std::wstring_view line = GetCommandLineW();
    // The program's name runs to the first space or tab, or is quoted.
    std::size_t end = 0;
    if (!line.empty() && line[0] == L'"') {
        end = line.find(L'"', 1);
        end = end == std::wstring_view::npos ? line.size() : end + 1;
    } else {
        end = line.find_first_of(L" \t");
        if (end == std::wstring_view::npos) end = line.size();
    }
    return oem_from_wide(line.substr(end));
}

// The working directory on Windows. A process has one, drive and all, so
// a path on another drive moves to that drive as `cd /d` does; "D:" alone
// is where the run's cmd last was on D:.

void change_directory(const std::string& path) {
    if (!SetCurrentDirectoryW(wide_from_oem(path).c_str())) fail_about(path, system_message(GetLastError()));
}

}  // namespace lumeko::platform
