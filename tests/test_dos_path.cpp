// Paths as sysops write them: the characters DOS refused, and names found
// whatever their letter case.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/dos_path.h"
#include "run/error_trap.h"
#include "support/scratch.h"

namespace {

using lumeko::RunFailure;
using lumeko_test::ScratchDir;

TEST(DosPath, RefusedPaths) {
    for (const std::string path : {"", "a*b", "a?b", "a\"b", "a+b", "a,b", "a;b",
                                   "a<b", "a=b", "a>b", "a[b", "a]b", "a|b", "a\tb", "a\rb", "dir/",
                                   "dir\\"}) {
        EXPECT_THROW(lumeko::check_path(path), RunFailure) << '"' << path << '"';
    }
    for (const std::string path : {"a b.txt", "..\\x", "/abs/x", "x.y", "caf\xe9", "~x", "a-b_c"})
        EXPECT_NO_THROW(lumeko::check_path(path)) << path;
}

// A drive or a network share in front of a path: where the system has
// drives, the colon after a drive letter is allowed and the prefix is kept
// as written; elsewhere a colon is refused like any DOS-refused byte.
TEST(DosPath, DriveAndSharePrefixes) {
#ifdef _WIN32
    constexpr bool kDrives = true;
#else
    constexpr bool kDrives = false;
#endif
    // The path each resolves to on a system with drives and on one
    // without; empty where it is refused.
    struct Case {
        std::string path;
        std::string with_drives;
        std::string without_drives;
    };
    const std::vector<Case> cases = {
        {"C:\\BBS\\TAGS.TXT", "C:\\BBS/TAGS.TXT", ""},
        {"c:/bbs/tags.txt", "c:/bbs/tags.txt", ""},
        {"C:TAGS.TXT", "C:TAGS.TXT", ""},  // drive C's current directory
        {"x:y", "x:y", ""},
        {"\\\\server\\bbs\\TAGS.TXT", "\\\\server\\bbs\\TAGS.TXT", "/server/bbs/TAGS.TXT"},
        {"//server/bbs/text/TAGS.TXT", "//server/bbs/text/TAGS.TXT", "/server/bbs/text/TAGS.TXT"},
        {"\\\\server\\bbs", "", "/server/bbs"},  // a share alone names a directory
        {"\\\\server\\bbs\\", "", ""},
        {"C:", "", ""},  // so does a drive alone
        {"C:\\", "", ""},
        {"1:\\X", "", ""},  // no drive letter
        {"CC:\\X", "", ""},
        {"C:\\A:B", "", ""},  // a colon past the drive
        {"\\\\ser:ver\\bbs\\X", "", ""},
        {"\\\\server\\b*s\\X", "", ""},  // refused bytes stay refused in a share
    };
    for (const Case& c : cases) {
        const std::string& expected = kDrives ? c.with_drives : c.without_drives;
        if (expected.empty()) EXPECT_THROW(lumeko::check_path(c.path), RunFailure) << c.path;
        else EXPECT_EQ(lumeko::resolve_path(c.path), expected) << c.path;
    }
}

TEST(DosPath, LettersDoNotMatter) {
    ScratchDir dir;
    dir.make_dir("Text");
    dir.write("Text/tagline.ans", "x");
    for (const char* name : {"TAGS", "Tags", "tags"}) dir.write(name, name);
    const std::string& d = dir.path();

    // Wherever the file system matches letters itself (Windows), it does;
    // each of these names the file either way.
    for (const std::string path : {"/TEXT\\TAGLINE.ANS", "\\text/./TagLine.Ans", "/Text/../TEXT/tagline.ANS"})
        EXPECT_EQ(lumeko_test::read_file(lumeko::resolve_path(d + path)), "x") << path;
    for (const std::string path : {"/tags", "/Tags", "/TAGS"})
        EXPECT_NE(lumeko_test::read_file(lumeko::resolve_path(d + path)), "") << path;
#ifndef _WIN32
    EXPECT_EQ(lumeko::resolve_path(d + "/TEXT\\TAGLINE.ANS"), d + "/Text/tagline.ans");
    EXPECT_EQ(lumeko::resolve_path(d + "\\text/./TagLine.Ans"), d + "/Text/./tagline.ans");
    EXPECT_EQ(lumeko::resolve_path(d + "/Nope/x"), d + "/Nope/x")
        << "a component that matches nothing is kept as written";
    EXPECT_EQ(lumeko::resolve_path(d + "/TEXT/NEW.ASC"), d + "/Text/NEW.ASC")
        << "a file to be created keeps its name as written";
    EXPECT_EQ(lumeko::resolve_path(d + "/tags"), d + "/tags") << "the exact name wins";
    EXPECT_EQ(lumeko::resolve_path(d + "/tAgS"), d + "/TAGS") << "else the first in byte order";
    EXPECT_EQ(lumeko::resolve_path(d + "/Text/../TEXT/tagline.ANS"), d + "/Text/../Text/tagline.ans");
#endif
}

}  // namespace
