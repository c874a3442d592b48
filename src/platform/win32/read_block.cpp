// SPDX-License-Identifier: MIT
// Reading a block of the tag file or CONFIG.TAG on Windows, on its own so
// that a test can link a tag file that stops giving bytes in its place.

#include "platform/reading.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

std::size_t read_block(FileHandle file, char* into, std::size_t size) {
    DWORD got = 0;
    const BOOL read = retry_cancelled(
        [&] { return ReadFile(handle_of(file), into, static_cast<DWORD>(size), &got, nullptr); });
    // A pipe whose writer has gone is the end of its data.
    if (!read && GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF) fail_with_last_error();
    return read ? got : 0;
}

}  // namespace lumeko::platform
