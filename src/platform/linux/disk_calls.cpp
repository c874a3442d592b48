// SPDX-License-Identifier: MIT
#include "platform/linux/disk_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace lumeko::platform {

int sync_written_file(int fd) { return fsync(fd); }

int open_unnamed_file(int directory) { return openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }

}  // namespace lumeko::platform
