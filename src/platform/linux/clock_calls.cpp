// SPDX-License-Identifier: MIT
#include "platform/linux/clock_calls.h"

#include <sys/random.h>

namespace lumeko::platform {

ssize_t kernel_random_bytes(unsigned char* into, std::size_t size) { return getrandom(into, size, GRND_NONBLOCK); }

void local_clock(tm& local, long& nanoseconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tzset();  // localtime_r need not look at the time zone itself
    local = tm{};
    localtime_r(&now.tv_sec, &local);
    nanoseconds = now.tv_nsec;
}

}  // namespace lumeko::platform
