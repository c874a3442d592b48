// SPDX-License-Identifier: MIT
#pragma once
// The calls behind the seed of the draw: the kernel's random bytes, and
// the local time of day they fall back on. Each is defined in
// clock_calls.cpp, a file of its own, so that a test program links a double
// in its place: a kernel with no random bytes to give, and a clock at a
// moment a test cannot wait for (a leap second, 23:59:60).

#include <sys/types.h>
#include <time.h>

#include <cstddef>

namespace lumeko::platform {

// getrandom without waiting for the pool: the bytes given, or -1 with errno.
ssize_t kernel_random_bytes(unsigned char* into, std::size_t size);
// The local time now, broken down, and the nanoseconds of its second.
void local_clock(tm& local, long& nanoseconds);

}  // namespace lumeko::platform
