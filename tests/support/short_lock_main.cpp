// SPDX-License-Identifier: MIT
// The program as the tests that hold a display directory locked run it:
// the same run in every other way, but it waits only a few seconds, not
// thirty, before it goes on without the lock.

#include <chrono>

#include "program_run.h"

int main(int argc, char** argv) {
    lumeko::RunLimits limits;
    limits.display_lock_wait = std::chrono::seconds(LUMEKO_SHORT_LOCK_SECONDS);
    return lumeko::run_lumeko(argc, argv, limits);
}
