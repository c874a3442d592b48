// SPDX-License-Identifier: MIT
// What standard error tells the sysop when CONFIG.TAG or the command line
// names no usable file: which byte, which line, which path, and why an
// entry that `ls` shows was not used.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

using lumeko_test::ScratchDir;

TEST(Messages, SayWhichPathAndWhere) {
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> args;
        // The scratch path is not known until the loop makes the directory, so "{dir}" holds its
        // place here and in args.
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a trailing tab",
         "A.ASC\t\r\nB.ANS\r\nC.RIP\r\n",
         {},
         "lumeko: CONFIG.TAG: line 1: refused character tab (0x09) at column 6 of \"A.ASC\\t\"\n"},
        {"escape bytes that a terminal would obey",
         "A.ASC\r\nB.ANS\r\nC\x1b]0;x\x07.RIP\r\n",
         {},
         "lumeko: CONFIG.TAG: line 3: refused character escape (0x1b) at column 2 of \"C\\e]0;x\\x07.RIP\"\n"},
        {"a backspace, named as a sysop calls it",
         "A\x08.ASC\r\nB.ANS\r\nC.RIP\r\n",
         {},
         "lumeko: CONFIG.TAG: line 1: refused character backspace (0x08) at column 2 of \"A\\x08.ASC\"\n"},
        {"two paths on the first line",
         "A.ASC,B.ANS\r\n\"C|D.RIP\"\r\n",
         {},
         "lumeko: CONFIG.TAG: line 2: refused character vertical bar (0x7c) at column 2 of \"C|D.RIP\"\n"},
        {"a blank line",
         "A.ASC\r\n\r\nC.RIP\r\n",
         {},
         "lumeko: CONFIG.TAG: the second display path (line 2) is empty\n"},
        {"an empty quoted path",
         "A.ASC\r\nB.ANS\r\n  \"\"\r\n",
         {},
         "lumeko: CONFIG.TAG: the third display path (line 3) is empty\n"},
        {"a path carried over from DOS",
         "C:\\BBS\\A.ASC\r\nB.ANS\r\nC.RIP\r\n",
         {},
         "lumeko: C:\\BBS\\A.ASC: drive letters are for Windows; write the path from /\n"},
        {"a refused tag file path, named as typed",
         "A.ASC\r\nB.ANS\r\nC.RIP\r\n",
         {"tags;old.txt"},
         "lumeko: tags;old.txt: refused character semicolon (0x3b) at column 5\n"},
        {"a tag file on drive C",
         "A.ASC\r\nB.ANS\r\nC.RIP\r\n",
         {"c:\\bbs\\tags.txt"},
         "lumeko: c:\\bbs\\tags.txt: drive letters are for Windows; write the path from /\n"},
        {"a tag file name that is not UTF-8",
         "A.ASC\r\nB.ANS\r\nC.RIP\r\n",
         {"caf\xe9\x9b.txt"},
         "lumeko: caf\\xe9\\x9b.txt: No such file or directory (looked in {dir})\n"},
        {"a UTF-8 tag file name",
         "A.ASC\r\nB.ANS\r\nC.RIP\r\n",
         {"caf\xc3\xa9.txt"},
         "lumeko: caf\xc3\xa9.txt: No such file or directory (looked in {dir})\n"},
        {"a missing tag file named from the root, which says where itself",
         "A.ASC\r\nB.ANS\r\nC.RIP\r\n",
         {"{dir}/tags.txt"},
         "lumeko: {dir}/tags.txt: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // Only the first three fields matter here.
        dir.write("CONFIG.TAG", lumeko_test::with_the_rest(c.config, 3));
        // With a default tag file present, a run without arguments can only fail over CONFIG.TAG.
        dir.write("lumeko.def", "A tagline\r\n");
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(lumeko_test::with_directory(arg, dir));
        const auto result = lumeko_test::run_lumeko(dir, args);
        EXPECT_EQ(result.err, lumeko_test::with_directory(c.err, dir)) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        // The set stays whole: not even the files before the refused path.
        for (const char* name : {"A.ASC", "B.ANS"}) EXPECT_FALSE(dir.exists(name)) << c.name << ": " << name;
    }
}

// A CONFIG.TAG that another user put into a directory anyone may write to
// is passed over as if it were not there; the sysop, who sees it with ls,
// is told why.
TEST(Messages, SayWhyAnEntryWasNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    // lchown takes a bare number, so no account with this id has to exist; it only has to differ
    // from root, who runs the test.
    constexpr uid_t kOtherUser = 4242;
    struct Case {
        const char* name;
        const char* planted;  // in the world-writable directory, owned by another user
        std::vector<std::string> args;
        std::string err;
    };
    // In the last case only the directory "text" changes owner. The file in it stays root's, yet
    // the message names the whole path as it was typed.
    const std::vector<Case> cases = {
        {"CONFIG.TAG",
         "CONFIG.TAG",
         {},
         "lumeko: CONFIG.TAG: not used: in a world-writable directory and owned by another user\n"},
        {"the tag file",
         "tags.txt",
         {"tags.txt"},
         "lumeko: tags.txt: not used: in a world-writable directory and owned by another user\n"},
        {"a directory on the way",
         "text",
         {"text/tags.txt"},
         "lumeko: text/tags.txt: not used: in a world-writable directory and owned by another user\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // Mode 01777 is that of /tmp: anyone may create entries, and the sticky bit keeps users
        // from removing each other's.
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        lumeko_test::write_bbs_directory(dir);
        dir.make_dir("text");
        dir.write("text/tags.txt", "A tagline\r\n");
        // Only what is not there yet is written: "text" was made above and has to stay a
        // directory.
        if (!dir.exists(c.planted)) dir.write(c.planted, "A tagline\r\n");
        // This comes after all the writing and changes one entry alone, so the other files stay
        // root's and cannot be the reason for the refusal.
        ASSERT_EQ(lchown(dir.at(c.planted).c_str(), kOtherUser, kOtherUser), 0);
        const auto result = lumeko_test::run_lumeko(dir, c.args);
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
    }
}

}  // namespace
