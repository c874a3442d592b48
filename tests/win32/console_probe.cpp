// SPDX-License-Identifier: MIT
// A second program in the console of a run, as a sysop's batch file is:
// it sets a code page of its own, notes the console's code page and modes,
// starts the run in the same console, and notes them again once the run
// has ended, as `chcp` would show them. It can also send the run
// Ctrl-Break, which a pseudo-terminal cannot type. The test on the Linux
// side of Wine reads its note PROBE.TXT in the current directory: the
// console before and after, and the run's exit status.
//
//   console_probe GROUP PROGRAM [TAIL]
//   GROUP  same:   the run shares the probe's process group;
//          ctrl-c: the same, and CTRL_C_EVENT is sent to the console once
//                  the file HELD appears (lumeko_held.exe makes it where
//                  its tag file holds it);
//          break:  the run gets a group of its own, sent CTRL_BREAK_EVENT
//                  once HELD appears;
//          hold:NAME: the run shares the probe's process group, and the
//                  probe holds the file NAME open from before the run
//                  starts until it has ended, as a BBS node showing it
//                  does (sharing only reading), so that the run's rename
//                  over it waits.
// Where it sends an event it notes SENT.TXT too; where the system refuses
// to send it, it ends the run.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace {

// Not the run's own code page, so that it shows if the run does not put
// the sysop's back.
constexpr UINT kSysopCodePage = 850;

struct Settings {
    UINT code_page = 0;
    DWORD output_mode = 0;
    DWORD input_mode = 0;
};

Settings console_settings() {
    Settings settings;
    settings.code_page = GetConsoleOutputCP();
    GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &settings.output_mode);
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &settings.input_mode);
    return settings;
}

std::string described(const char* when, const Settings& settings) {
    return std::string(when) + " code page " + std::to_string(settings.code_page) + ", output mode " +
           std::to_string(settings.output_mode) + ", input mode " + std::to_string(settings.input_mode) + "\n";
}

void write_note(const wchar_t* name, const std::string& text) {
    HANDLE file = CreateFileW(L"NOTE.NEW", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(file);
    // Whole or not there: the test waits for it to appear.
    MoveFileExW(L"NOTE.NEW", name, MOVEFILE_REPLACE_EXISTING);
}

struct Event {
    DWORD event;
    DWORD group;  // 0: every program in the console
    HANDLE run;
};

// Sends the event once the run is held, and notes SENT.TXT: "sent", or
// "refused" and the system's error. A run the event cannot reach is ended,
// so that none is left waiting.
DWORD WINAPI send_when_held(void* parameter) {
    const Event what = *static_cast<Event*>(parameter);
    while (GetFileAttributesW(L"HELD") == INVALID_FILE_ATTRIBUTES) Sleep(10);
    const bool sent = GenerateConsoleCtrlEvent(what.event, what.group) != 0;
    write_note(L"SENT.TXT", sent ? "sent\n" : "refused " + std::to_string(GetLastError()) + "\n");
    if (!sent) TerminateProcess(what.run, 1);
    return 0;
}

// The break keys are the run's. A closed console waits for the run to end
// and the note to be made: the system gives a handler some seconds.
BOOL WINAPI console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string group = argv[1];
    std::string command = "\"" + std::string(argv[2]) + "\"";
    if (argc > 3) command += " " + std::string(argv[3]);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (group.rfind("hold:", 0) == 0) {
        held = CreateFileA(group.substr(5).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 4;
    }
    SetConsoleCtrlHandler(console_event, TRUE);
    SetConsoleOutputCP(kSysopCodePage);
    const Settings before = console_settings();

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION run{};
    const DWORD flags = group == "break" ? CREATE_NEW_PROCESS_GROUP : 0;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &run))
        return 3;
    Event event{CTRL_BREAK_EVENT, run.dwProcessId, run.hProcess};
    if (group == "ctrl-c") event = {CTRL_C_EVENT, 0, run.hProcess};
    if (group == "ctrl-c" || group == "break") CreateThread(nullptr, 0, send_when_held, &event, 0, nullptr);
    WaitForSingleObject(run.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(run.hProcess, &status);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    const Settings after = console_settings();
    write_note(L"PROBE.TXT",
               described("before", before) + described("after", after) + "exit " + std::to_string(status) + "\n");
    ExitProcess(0);
}
