// SPDX-License-Identifier: MIT
// Writing a display file on Windows, on its own so that a test can link a
// full disk in its place.

#include "base/failure.h"
#include "platform/replacement.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

void write_all(FileHandle file, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD put = 0;
        const BOOL written = retry_cancelled(
            [&] { return WriteFile(handle_of(file), bytes + done, static_cast<DWORD>(size - done), &put, nullptr); });
        if (!written) fail_with_last_error();  // a full disk among others
        if (put == 0) fail(system_message(ERROR_DISK_FULL));
        done += put;
    }
}

}  // namespace lumeko::platform
