// SPDX-License-Identifier: MIT
#pragma once
// Who mounted a file system, as the kernel's table of mounts tells it: a
// FUSE file system's owners and modes are whatever its mounter says.

#include <string_view>

namespace lumeko::platform {

// The user who mounted the file system of device `major`:`minor`, from the
// lines of /proc/self/mountinfo: the "user_id=" among the options the
// kernel shows for it, the last field of its line. The fields before it
// (the mount point, the source) are the mounter's to name, so nothing is
// looked for in them. -1 where the table does not tell.
long mounter_in_mount_table(std::string_view table, unsigned major, unsigned minor);

}  // namespace lumeko::platform
