// SPDX-License-Identifier: MIT
// Handles on Linux: descriptors.

#include <unistd.h>

#include "platform/handles.h"
#include "platform/linux/descriptors.h"

namespace lumeko::platform {

void close_handle(FileHandle handle) { close(descriptor(handle)); }

}  // namespace lumeko::platform
