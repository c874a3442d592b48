// SPDX-License-Identifier: MIT
// A disk that fills up: linked in place of the Windows write_all (which
// sits in a file of its own for this), it takes the bytes of a display
// file up to a set room and then fails as the system does on a full disk.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "base/failure.h"
#include "platform/replacement.h"
#include "win32/full_disk.h"

namespace lumeko_test {

std::size_t disk_room = kRoomEnough;

}  // namespace lumeko_test

namespace lumeko::platform {

void write_all(FileHandle file, const char* bytes, std::size_t size) {
    std::size_t take = size < lumeko_test::disk_room ? size : lumeko_test::disk_room;
    lumeko_test::disk_room -= take;
    std::size_t done = 0;
    while (done < take) {
        DWORD put = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes + done, static_cast<DWORD>(take - done), &put, nullptr))
            fail("write failed");
        done += put;
    }
    if (take < size) fail("There is not enough space on the disk");
}

}  // namespace lumeko::platform
