// SPDX-License-Identifier: MIT
// Drive letters and network shares in front of a path: where the system
// has drives, the colon after a drive letter is allowed and the prefix is
// where the lookup starts; elsewhere a colon is refused like any byte DOS
// refused, and two leading separators are just separators.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/dos_path.h"
#include "platform/entries.h"

namespace {

#ifdef _WIN32
constexpr bool kDrives = true;
#else
constexpr bool kDrives = false;
#endif

constexpr std::size_t kRefused = ~std::size_t{0};

TEST(DrivePrefixes, ParsedAndCheckedAsATable) {
    // The prefix's length on a system with drives (kRefused: the path is
    // refused there); on a system without, every path with a colon is
    // refused and the rest have none.
    struct Case {
        std::string path;
        std::size_t prefix;
    };
    const std::vector<Case> cases = {
        {"C:\\BBS\\TAGS.TXT", 3},
        {"c:/bbs/tags.txt", 3},
        {"C:TAGS.TXT", 2},  // drive C's current directory
        {"x:y", 2},
        {"\\\\server\\bbs\\TAGS.TXT", 13},
        {"//server/bbs/text/TAGS.TXT", 13},
        {"\\\\server\\bbs", kRefused},  // a share alone names a directory
        {"\\\\server\\bbs\\", kRefused},
        {"C:", kRefused},  // so does a drive alone
        {"C:\\", kRefused},
        {"1:\\X", kRefused},  // no drive letter
        {"CC:\\X", kRefused},
        {"C:\\A:B", kRefused},  // a colon past the drive
        {"\\\\ser:ver\\bbs\\X", kRefused},
        {"\\\\server\\b*s\\X", kRefused},  // refused bytes stay refused in a share
        {"\\\\server", 0},                 // no share: an ordinary path
        {"\\\\\\x\\y", 0},
        {"TAGS.TXT", 0},
    };
    for (const Case& c : cases) {
        const bool has_colon = c.path.find(':') != std::string::npos;
        const bool refused_here = kDrives ? c.prefix == kRefused
                                          : has_colon || c.path.back() == '\\' || c.path.find('*') != std::string::npos;
        if (refused_here) {
            EXPECT_THROW(lumeko::check_path(c.path), lumeko::RunFailure) << c.path;
            continue;
        }
        EXPECT_NO_THROW(lumeko::check_path(c.path)) << c.path;
        EXPECT_EQ(lumeko::platform::drive_or_share_prefix(c.path), kDrives ? c.prefix : 0) << c.path;
    }
}

}  // namespace
