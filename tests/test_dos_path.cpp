// Paths as sysops write them: the characters DOS refused, and names found
// whatever their letter case.

#include <string>

#include <gtest/gtest.h>

#include "run/dos_path.h"
#include "run/error_trap.h"
#include "support/scratch.h"

namespace {

using lumeko::RunFailure;
using lumeko_test::ScratchDir;

TEST(DosPath, RefusedPaths) {
    for (const std::string path : {"", "a*b", "a?b", "a\"b", "a+b", "a,b", "C:\\X", "x:y", "a;b",
                                   "a<b", "a=b", "a>b", "a[b", "a]b", "a|b", "a\tb", "a\rb", "dir/",
                                   "dir\\"}) {
        EXPECT_THROW(lumeko::check_path(path), RunFailure) << '"' << path << '"';
    }
    for (const std::string path : {"a b.txt", "..\\x", "/abs/x", "x.y", "caf\xe9", "~x", "a-b_c"})
        EXPECT_NO_THROW(lumeko::check_path(path)) << path;
}

TEST(DosPath, LettersDoNotMatter) {
    ScratchDir dir;
    dir.make_dir("Text");
    dir.write("Text/tagline.ans", "x");
    for (const char* name : {"TAGS", "Tags", "tags"}) dir.write(name, name);
    const std::string& d = dir.path();

    EXPECT_EQ(lumeko::resolve_path(d + "/TEXT\\TAGLINE.ANS"), d + "/Text/tagline.ans");
    EXPECT_EQ(lumeko::resolve_path(d + "\\text/./TagLine.Ans"), d + "/Text/./tagline.ans");
    EXPECT_EQ(lumeko::resolve_path(d + "/Nope/x"), d + "/Nope/x")
        << "a component that matches nothing is kept as written";
    EXPECT_EQ(lumeko::resolve_path(d + "/TEXT/NEW.ASC"), d + "/Text/NEW.ASC")
        << "a file to be created keeps its name as written";
    EXPECT_EQ(lumeko::resolve_path(d + "/tags"), d + "/tags") << "the exact name wins";
    EXPECT_EQ(lumeko::resolve_path(d + "/tAgS"), d + "/TAGS") << "else the first in byte order";
    EXPECT_EQ(lumeko::resolve_path(d + "/Text/../TEXT/tagline.ANS"), d + "/Text/../Text/tagline.ans");
}

}  // namespace
