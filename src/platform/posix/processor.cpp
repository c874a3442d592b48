// SPDX-License-Identifier: MIT
// What the processor can do, on a POSIX system.

#if defined(__arm__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include "platform/platform.h"

namespace lumeko::platform {

bool processor_has_neon() {
#if defined(__aarch64__)
    return true;  // part of the architecture
#elif defined(__arm__) && defined(__linux__)
    // A 32-bit ARM processor may lack it (a Raspberry Pi 1 or Zero does);
    // the kernel tells in the hardware capabilities it hands each program.
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
    return false;
#endif
}

}  // namespace lumeko::platform
