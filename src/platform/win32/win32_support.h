// SPDX-License-Identifier: MIT
#pragma once
// What the Windows files share: the system headers, text between the
// program's bytes (the console's OEM code page, as a DOS program's) and
// the system's UTF-16, and the system's own words for a failure.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/entries.h"
#include "platform/system.h"

namespace lumeko::platform {

inline HANDLE handle_of(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }
inline std::intptr_t file_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Others may read, write, rename and delete what the run holds open: a run
// never stands in the way of the sysop's editor or another event.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide_from_oem(std::string_view bytes);
std::string oem_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view bytes);
std::string utf8_from_wide(std::wstring_view text);
// A name's bytes as the system's own, and back.
std::wstring wide_from_name(std::string_view name, NameText text);
std::string name_from_wide(std::wstring_view name, NameText text);

// The system's message for an error code, in the OEM code page, without
// its closing full stop and line end, as strerror gives it on POSIX.
std::string system_message(DWORD error);
// The error trap, with the system's message for the last error.
[[noreturn]] void fail_with_last_error();

// Set by the console control handler with the break noted, so that a wait
// (for a key, or between attempts at a rename) ends at once.
HANDLE break_event();

// Repeats a call that the break handler cancelled (CancelSynchronousIo on
// the run's thread) once the run has acted on the break, as a POSIX call
// cut short by a signal is repeated. A break already noted is acted on
// first, so a call that would then block cannot miss it.
template <typename Call>
BOOL retry_cancelled(Call call) {
    for (;;) {
        act_on_pending_signal();
        const BOOL done = call();
        if (done || GetLastError() != ERROR_OPERATION_ABORTED) return done;
    }
}

}  // namespace lumeko::platform
