// SPDX-License-Identifier: MIT
#pragma once
// Which mount a descriptor is on and who mounted it, as the kernel's tables
// tell it: a FUSE file system's owners and modes are whatever its mounter
// says, and a call that reaches its daemon waits for as long as she likes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumeko::platform {

// The user who mounted the file system of device `major`:`minor`, from the
// lines of /proc/self/mountinfo: the "user_id=" among the options the
// kernel shows for it, the last field of its line. The fields before it
// (the mount point, the source) are the mounter's to name, so nothing is
// looked for in them. -1 where the table does not tell.
long mounter_in_mount_table(std::string_view table, unsigned major, unsigned minor);

// A mount as its line of /proc/self/mountinfo tells it.
struct MountFacts {
    // A file system in user space ("fuse", "fuseblk" and their "fuse.NAME"
    // kinds): the kernel writes the part before the dot.
    bool fuse = false;
    // Its "user_id=", -1 where it has none.
    long mounter = -1;
};
// The mount numbered `id` (the first field of its line); nothing where the
// table has no such line, as for a mount detached since it was reached.
std::optional<MountFacts> mount_in_mount_table(std::string_view table, std::uint64_t id);

// The "mnt_id:" of a descriptor, from what /proc/self/fdinfo shows of it;
// nothing where it is missing (kernels before 3.15).
std::optional<std::uint64_t> mount_in_descriptor_info(std::string_view info);

}  // namespace lumeko::platform
