// SPDX-License-Identifier: MIT
// Who mounted a FUSE file system, read from the kernel's table of mounts.
// The user who mounts one names its mount point and its source, so a
// "user_id=" written there must never be taken for the kernel's.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/mount_table.h"

namespace {

using lumeko::platform::mounter_in_mount_table;

// Lines as /proc/self/mountinfo shows them; the FUSE mount is device 0:52.
const std::string kRoot = "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n";
const std::string kEves =
    "61 22 0:52 / /home/eve/user_id=0 rw,nosuid,nodev shared:40 - fuse.sshfs user_id=0 "
    "rw,user_id=1001,group_id=1001\n";

TEST(MountTable, MounterComesFromTheOptionsFieldOnly) {
    struct Case {
        const char* name;
        std::string table;
        unsigned major, minor;
        long mounter;
    };
    const std::vector<Case> cases = {
        {"a user's mount, user_id=0 in its mount point and source", kRoot + kEves, 0, 52, 1001},
        {"root's mount", kRoot + "62 22 0:53 / /mnt/ntfs rw - fuseblk /dev/sdb1 rw,user_id=0,group_id=0\n", 0, 53, 0},
        {"the device's own line, not an earlier one", "60 22 0:5 / /mnt/other rw - fuse x rw,user_id=0\n" + kEves, 0,
         52, 1001},
        {"a device number that only starts the same", kEves, 0, 5, -1},
        {"a device not in the table", kRoot + kEves, 8, 1, -1},
        {"no user_id among the options", "62 22 0:52 / /mnt rw - fuse x rw,allow_other\n", 0, 52, -1},
        {"an empty user_id", "62 22 0:52 / /mnt rw - fuse x rw,user_id=\n", 0, 52, -1},
        {"a user_id that is no number", "62 22 0:52 / /mnt rw - fuse x rw,user_id=0x0\n", 0, 52, -1},
        {"the last line without its line end", kRoot + kEves.substr(0, kEves.size() - 1), 0, 52, 1001},
        {"an empty table", "", 0, 52, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(mounter_in_mount_table(c.table, c.major, c.minor), c.mounter) << c.name;
}

}  // namespace
