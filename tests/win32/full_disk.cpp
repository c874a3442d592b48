// SPDX-License-Identifier: MIT
// A full disk at every byte of each display file, in-process: the old file
// stays whole and no temporary is left beside it, as on Linux with a
// file-size limit.

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/display_set.h"
#include "phases/display_files.h"
#include "support/bbs_directory.h"
#include "support/display_writers.h"
#include "support/scratch.h"
#include "win32/full_disk.h"

namespace {

using lumeko::DisplaySet;

TEST(FullDisk, EveryOffsetOfEachFileKeepsTheOldOne) {
    const std::string old_picture = "yesterday's tagline\r\n";
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
        lumeko_test::ScratchDir dir;
        const std::string name = lumeko_test::kDisplayNames[i];
        const std::string tagline = "Zone 1, net 234, node 5, point of no return.";
        const std::string path = dir.at(name);

        // The whole file first, to know how long it is.
        lumeko_test::disk_room = lumeko_test::kRoomEnough;
        {
            DisplaySet file;
            lumeko_test::write_display_file(i, path, tagline, file);
        }
        const std::string whole = dir.read(name);
        ASSERT_FALSE(whole.empty()) << name;

        for (std::size_t room = 0; room < whole.size(); ++room) {
            dir.write(name, old_picture);
            lumeko_test::disk_room = room;
            DisplaySet file;
            EXPECT_THROW(lumeko_test::write_display_file(i, path, tagline, file), lumeko::RunFailure)
                << name << " with room for " << room;
            file.close_all_files();
            EXPECT_EQ(dir.read(name), old_picture) << name << " with room for " << room;
            EXPECT_EQ(dir.listing(), std::vector<std::string>{name}) << name << " with room for " << room;
        }
        lumeko_test::disk_room = lumeko_test::kRoomEnough;
    }
}

}  // namespace
