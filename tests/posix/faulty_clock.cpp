// SPDX-License-Identifier: MIT
// A clock and a random source set on demand: linked into the test program
// lumeko_faulty_clock in place of the Linux clock_calls.cpp, it does what
// the real calls do unless LUMEKO_TEST_CLOCK_FAULTS says otherwise:
//   no-random     the kernel has no random bytes to give (ENOSYS, as a
//                 kernel without getrandom answers), so the clock seeds
//   time=HH:MM:SS.hh  the local time of day reads this, whatever it is:
//                 23:59:60.50 is half way through a leap second
// Words are separated by spaces.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/random.h>

#include "platform/linux/clock_calls.h"

namespace {

std::string faults() {
    const char* words = std::getenv("LUMEKO_TEST_CLOCK_FAULTS");
    return words ? " " + std::string(words) + " " : "";
}

}  // namespace

namespace lumeko::platform {

ssize_t kernel_random_bytes(unsigned char* into, std::size_t size) {
    if (faults().find(" no-random ") != std::string::npos) {
        errno = ENOSYS;
        return -1;
    }
    return getrandom(into, size, GRND_NONBLOCK);
}

void local_clock(tm& local, long& nanoseconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tzset();
    local = tm{};
    localtime_r(&now.tv_sec, &local);
    nanoseconds = now.tv_nsec;
    const std::string all = faults();
    const std::size_t at = all.find(" time=");
    int hundredths = 0;
    if (at != std::string::npos && std::sscanf(all.c_str() + at + 6, "%d:%d:%d.%d", &local.tm_hour, &local.tm_min,
                                               &local.tm_sec, &hundredths) == 4)
        nanoseconds = hundredths * 10'000'000L;
}

}  // namespace lumeko::platform
