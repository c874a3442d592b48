// SPDX-License-Identifier: MIT
// The local time of day on a POSIX system.

#include <time.h>

#include "platform/platform.h"

namespace lumeko::platform {

LocalTime local_time_of_day() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tzset();  // localtime_r need not look at the time zone itself
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace lumeko::platform
