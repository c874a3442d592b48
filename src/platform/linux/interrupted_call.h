// SPDX-License-Identifier: MIT
#pragma once
// System calls that a signal may cut short.

#include <cerrno>

#include "platform/system.h"

namespace lumeko::platform {

// Repeats a system call cut short by a signal, unless that signal ends the
// run. A signal already noted is acted on before the call, so it cannot be
// missed by a call that then blocks on a FIFO with nobody at the other end.
template <typename Call>
auto retry_interrupted(Call call) {
    for (;;) {
        act_on_pending_signal();
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

}  // namespace lumeko::platform
