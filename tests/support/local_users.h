// SPDX-License-Identifier: MIT
#pragma once
// The local users of a BBS machine, for the tests that run the program as
// one of them or give files to them (ids are enough for the kernel; no
// account is made): the BBS account and its group, the sysop who shares
// that group, and another user who shares nothing with either. POSIX only.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace lumeko_test {

inline constexpr uid_t kBbsUser = 4242;
inline constexpr gid_t kBbsGroup = 4242;
inline constexpr uid_t kSysop = 4343;
inline constexpr uid_t kOtherUser = 4545;

// The run as the BBS account, as cron starts it.
inline RunOptions as_bbs_account(RunOptions options = {}) {
    options.uid = static_cast<int>(kBbsUser);
    options.gid = static_cast<int>(kBbsGroup);
    return options;
}

// What the path names, not followed; a test failure if nothing.
inline struct stat status_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace lumeko_test
