// SPDX-License-Identifier: MIT
// The break key and the console events that end a run, on Windows. The
// console calls the handler on a thread of its own; the handler only notes
// the event, as a POSIX signal handler does, and the run acts on it on its
// own thread: Ctrl-C and Ctrl-Break as the break (exit status 130), the
// console window closed, a logoff or a shutdown as SIGTERM (143).

#include <atomic>
#include <csignal>

#include "platform/platform.h"
#include "platform/win32/system.h"

namespace lumeko::platform {

namespace {

// The event noted first, as the number of the POSIX signal it stands for;
// the only state the handler has, as a signal handler has nowhere else to
// put what it saw.
std::atomic<int> first_event{0};
HANDLE noted = nullptr;     // set with the first event, for waits to end at once
HANDLE run_thread = nullptr;  // the run's thread, whose blocking call the break cuts short

BOOL WINAPI note_console_event(DWORD event) {
    int number = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        number = SIGINT;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        number = SIGTERM;
        break;
    default:
        return FALSE;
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

void install_break_watch() {
    noted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &run_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(note_console_event, TRUE);
    // A scheduled run has nobody to answer a "drive not ready" box: a
    // missing drive is a failed open, which reaches the error trap.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

int noted_signal() { return first_event.load(); }

}  // namespace lumeko::platform
