// SPDX-License-Identifier: MIT
// Who mounted a FUSE file system, read from the kernel's table of mounts.
// The user who mounts one names its mount point and its source, so a
// "user_id=" written there must never be taken for the kernel's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/mount_table.h"

namespace {

using lumeko::platform::mount_in_descriptor_info;
using lumeko::platform::mount_in_mount_table;
using lumeko::platform::mounter_in_mount_table;
using lumeko::platform::MountFacts;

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

// A mount found by its number (the first field), as an entry's mount is
// found before anything is asked of it: whether it is FUSE is the kernel's
// part of the kind, never the part its mounter names.
TEST(MountTable, MountFoundByItsNumber) {
    struct Case {
        const char* name;
        std::string table;
        std::uint64_t id;
        std::optional<MountFacts> mount;
    };
    const std::string her_stopped =
        "73 61 0:60 / /tmp/bbs/t.rip rw,nosuid,nodev - fuse.lumeko-test lumeko-test "
        "rw,user_id=4545,group_id=4545\n";
    const std::vector<Case> cases = {
        {"her FUSE mount", kRoot + kEves + her_stopped, 73, MountFacts{true, 4545}},
        {"a FUSE mount with optional fields", kRoot + kEves, 61, MountFacts{true, 1001}},
        {"root's fuseblk", "62 22 8:17 / /mnt/ntfs rw shared:3 master:1 - fuseblk /dev/sdb1 rw,user_id=0\n", 62,
         MountFacts{true, 0}},
        {"no FUSE", kRoot, 22, MountFacts{false, -1}},
        {"a kind that only starts as FUSE does", "64 22 0:61 / /mnt rw - fusectl fusectl rw\n", 64,
         MountFacts{false, -1}},
        {"a mount point and source that look like FUSE", "65 22 0:62 / /mnt/-\\040fuse rw - ext4 fuse rw,user_id=7\n",
         65, MountFacts{false, 7}},
        {"a number that only starts the same", kRoot + her_stopped, 7, std::nullopt},
        {"a number in another field", kRoot + her_stopped, 61, std::nullopt},
        {"a mount no longer in the table", kRoot, 73, std::nullopt},
        {"an empty table", "", 73, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<MountFacts> mount = mount_in_mount_table(c.table, c.id);
        ASSERT_EQ(mount.has_value(), c.mount.has_value()) << c.name;
        if (!mount) continue;
        EXPECT_EQ(mount->fuse, c.mount->fuse) << c.name;
        EXPECT_EQ(mount->mounter, c.mount->mounter) << c.name;
    }
}

TEST(MountTable, MountOfADescriptorFromItsInfo) {
    struct Case {
        const char* name;
        std::string info;
        std::optional<std::uint64_t> mount;
    };
    const std::vector<Case> cases = {
        {"as the kernel shows it", "pos:\t0\nflags:\t010400000\nmnt_id:\t51\nino:\t1\n", 51},
        {"the last line without its line end", "pos:\t0\nmnt_id:\t4294967296", 4294967296ULL},
        {"no mnt_id (an old kernel)", "pos:\t0\nflags:\t02\n", std::nullopt},
        {"a field that only ends the same", "xmnt_id:\t5\n", std::nullopt},
        {"no number", "mnt_id:\t\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(mount_in_descriptor_info(c.info), c.mount) << c.name;
}

}  // namespace
