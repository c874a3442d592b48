// SPDX-License-Identifier: MIT
// What the processor can do, on Windows.

#include "platform/platform.h"

namespace lumeko::platform {

// Windows runs on ARM only where NEON is there, and on 64-bit ARM it is
// part of the architecture.
bool processor_has_neon() {
#if defined(__aarch64__) || defined(_M_ARM64) || defined(__arm__) || defined(_M_ARM)
    return true;
#else
    return false;
#endif
}

}  // namespace lumeko::platform
