// SPDX-License-Identifier: MIT
// The command line on a POSIX system: the shell has already split it into
// arguments, and the spaces between them are gone.

#include "platform/platform.h"

namespace lumeko::platform {

std::optional<std::string> system_command_tail() { return std::nullopt; }

}  // namespace lumeko::platform
