// SPDX-License-Identifier: MIT
// Unpredictable bytes from the kernel on a POSIX system.

#include <sys/random.h>
#include <sys/types.h>

#include "platform/platform.h"

namespace lumeko::platform {

bool random_bytes(unsigned char* into, std::size_t size) {
    // GRND_NONBLOCK: before the kernel's pool is ready (early in boot) this
    // fails with EAGAIN instead of holding the run. A kernel without the
    // call, or a short read, is a failure too; the caller has a fallback.
    const ssize_t got = getrandom(into, size, GRND_NONBLOCK);
    return got >= 0 && static_cast<std::size_t>(got) == size;
}

}  // namespace lumeko::platform
