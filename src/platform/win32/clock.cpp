// SPDX-License-Identifier: MIT
// The local time of day on Windows.

#include "platform/platform.h"
#include "platform/win32/system.h"

namespace lumeko::platform {

LocalTime local_time_of_day() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace lumeko::platform
