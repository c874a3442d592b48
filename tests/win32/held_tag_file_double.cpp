// SPDX-License-Identifier: MIT
// A tag file that goes quiet, as one on a pipe whose writer stops: linked
// in place of the Windows read_block (which sits in a file of its own for
// this), it reads a file as the system does, except that a file whose name
// holds "HOLDCOUNT" never ends during the counting pass and one whose name
// holds "HOLDFETCH" never ends during the fetch (a tag file of one line
// with no line end, read to its end by both passes). Where it stops, it
// notes HELD in the current directory for the test and waits in a read
// that only the break cuts short. lumeko_held.exe is lumeko.exe with it.

#include <string>

#include "base/failure.h"
#include "platform/reading.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

namespace {

int ends_reached = 0;

// Which end of the file's data, counted over the run, never comes.
int end_that_holds(HANDLE file) {
    wchar_t path[1024];
    const DWORD length = GetFinalPathNameByHandleW(file, path, 1024, FILE_NAME_NORMALIZED);
    const std::wstring name(path, length < 1024 ? length : 0);
    if (name.find(L"HOLDCOUNT") != std::wstring::npos) return 1;
    if (name.find(L"HOLDFETCH") != std::wstring::npos) return 2;
    return 0;
}

void note_held() {
    HANDLE note = CreateFileW(L"HELD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(note);
}

// A read of a pipe that nobody writes to, which the break handler cancels.
[[noreturn]] void wait_in_a_read() {
    HANDLE reader = nullptr, writer = nullptr;
    CreatePipe(&reader, &writer, nullptr, 0);
    note_held();
    char byte = 0;
    DWORD got = 0;
    for (;;) retry_cancelled([&] { return ReadFile(reader, &byte, 1, &got, nullptr); });
}

}  // namespace

std::size_t read_block(FileHandle file, char* into, std::size_t size) {
    DWORD got = 0;
    const BOOL read = retry_cancelled(
        [&] { return ReadFile(handle_of(file), into, static_cast<DWORD>(size), &got, nullptr); });
    if (!read && GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF) fail_with_last_error();
    if (read && got > 0) return got;
    const int holds = end_that_holds(handle_of(file));
    if (holds != 0 && ++ends_reached == holds) wait_in_a_read();
    return 0;
}

}  // namespace lumeko::platform
