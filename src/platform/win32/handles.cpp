// SPDX-License-Identifier: MIT
// Handles on Windows.

#include "platform/handles.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

void close_handle(FileHandle handle) { CloseHandle(handle_of(handle)); }

}  // namespace lumeko::platform
