// SPDX-License-Identifier: MIT
// Paths as sysops write them: the characters DOS refused. Names found
// whatever their letter case (on Windows the file system does it), links,
// shared directories and search-only ones are in
// posix/test_dos_path_lookup.cpp.

#include <string>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/dos_path.h"

namespace {

using lumeko::RunFailure;

TEST(DosPath, RefusedPaths) {
    for (const std::string path : {"", "a*b", "a?b", "a\"b", "a+b", "a,b", "a;b", "a<b", "a=b", "a>b", "a[b", "a]b",
                                   "a|b", "a\tb", "a\rb", "dir/", "dir\\"}) {
        EXPECT_THROW(lumeko::check_path(path), RunFailure) << '"' << path << '"';
    }
#ifndef _WIN32
    // Where there are no drives, a drive letter's colon is refused like the
    // rest (test_drive_prefixes.cpp has the systems with drives).
    for (const std::string path : {"C:\\X", "x:y"})
        EXPECT_THROW(lumeko::check_path(path), RunFailure) << '"' << path << '"';
#endif
    for (const std::string path : {"a b.txt", "..\\x", "/abs/x", "x.y", "caf\xe9", "~x", "a-b_c"})
        EXPECT_NO_THROW(lumeko::check_path(path)) << path;
}

}  // namespace
