// SPDX-License-Identifier: MIT
// Unpredictable bytes from the system's generator on Windows.

#include "platform/platform.h"
#include "platform/win32/system.h"

#include <bcrypt.h>

namespace lumeko::platform {

bool random_bytes(unsigned char* into, std::size_t size) {
    // The system's preferred generator is seeded by the time any program
    // runs, and never waits; a failure leaves the time of day to seed from.
    return BCryptGenRandom(nullptr, into, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

}  // namespace lumeko::platform
