// SPDX-License-Identifier: MIT
// The lookup of a DOS path on a file system that tells letter case apart
// and has what DOS never had: symbolic links, directories anyone may write
// to, and directories that may be searched but not listed.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/dos_path.h"
#include "dos/text_reader.h"
#include "support/scratch.h"

namespace {

using lumeko::RunFailure;
using lumeko_test::ScratchDir;

// Where the lookup lands: the directory it found and the name in it.
std::string found(const std::string& path, const std::string& typed = "") {
    const lumeko::platform::Location at = lumeko::resolve_path(path, lumeko::FinalLink::kept, typed);
    return at.directory_path + "/" + at.name;
}

TEST(DosPath, LettersDoNotMatter) {
    ScratchDir dir;
    dir.make_dir("Text");
    dir.write("Text/tagline.ans", "x");
    for (const char* name : {"TAGS", "Tags", "tags"}) dir.write(name, name);
    const std::string& d = dir.path();

    EXPECT_EQ(found(d + "/TEXT\\TAGLINE.ANS"), d + "/Text/tagline.ans");
    EXPECT_EQ(found(d + "\\text/./TagLine.Ans"), d + "/Text/tagline.ans");
    EXPECT_THROW(lumeko::resolve_path(d + "/Nope/x", lumeko::FinalLink::kept), RunFailure);
    EXPECT_EQ(found(d + "/TEXT/NEW.ASC"), d + "/Text/NEW.ASC") << "a file to be created keeps its name as written";
    EXPECT_EQ(found(d + "/tags"), d + "/tags") << "the exact name wins";
    EXPECT_EQ(found(d + "/tAgS"), d + "/TAGS") << "else the first in byte order";
    EXPECT_EQ(found(d + "/Text/../TEXT/tagline.ANS"), d + "/Text/tagline.ans");
    EXPECT_EQ(found(d + "/TAGS", d + "/tags"), d + "/tags") << "as typed first";
    EXPECT_EQ(found(d + "/TAGS", d + "/tAgS"), d + "/TAGS") << "then in capitals";
}

// Links are followed by the lookup itself, one component at a time, so a
// link's target gets the same checks as the path written out.
TEST(DosPath, LinksAreFollowedStepByStep) {
    ScratchDir dir;
    dir.make_dir("Real");
    dir.write("Real/tags.txt", "x");
    const std::string& d = dir.path();
    ASSERT_EQ(symlink("Real", dir.at("Via").c_str()), 0);
    ASSERT_EQ(symlink((d + "/Real/tags.txt").c_str(), dir.at("abs").c_str()), 0);
    ASSERT_EQ(symlink("loop", dir.at("loop").c_str()), 0);
    auto read_at = [](const std::string& path) {
        const lumeko::platform::Location at = lumeko::resolve_path(path, lumeko::FinalLink::followed);
        return at.directory_path + "/" + at.name;
    };
    EXPECT_EQ(read_at(d + "/VIA/TAGS.TXT"), d + "/Real/tags.txt");
    EXPECT_EQ(read_at(d + "/Via/../Via/tags.txt"), d + "/Real/tags.txt") << ".. is the link target's parent";
    EXPECT_EQ(read_at(d + "/ABS"), d + "/Real/tags.txt");
    EXPECT_EQ(found(d + "/ABS"), d + "/abs") << "a display path keeps its link";
    EXPECT_THROW(read_at(d + "/loop"), RunFailure);
}

// In a directory anyone may write to, what another user put there is not
// there for the lookup, whether it matches exactly or only by letter case.
TEST(DosPath, SharedDirectoryIgnoresOtherUsersEntries) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    constexpr uid_t kOtherUser = 4242;
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    dir.make_dir("text");
    dir.make_dir("TEXT");
    dir.write("text/x", "");
    dir.write("TEXT/x", "");
    for (const char* planted : {"TEXT", "Config.Tag", "TAGS.TXT", "tags.txt"}) {
        if (!dir.exists(planted)) dir.write(planted, "planted");
        ASSERT_EQ(lchown(dir.at(planted).c_str(), kOtherUser, kOtherUser), 0);
    }
    dir.write("CONFIG.TAG", "own");
    const std::string& d = dir.path();
    EXPECT_EQ(found(d + "/TEXT/X"), d + "/text/x") << "planted directory passed over";
    EXPECT_EQ(found(d + "/config.tag"), d + "/CONFIG.TAG") << "planted case variant passed over";
    lumeko::TextReader file;
    EXPECT_THROW(file.open_for_reading(d + "/tags.txt"), RunFailure) << "a planted exact match is not there";
    EXPECT_THROW(file.open_for_reading(d + "/TAGS.TXT", d + "/tags.txt"), RunFailure) << "a planted file is never read";
}

// A search-only directory: the name as typed is found without a listing.
TEST(DosPath, SearchOnlyDirectory) {
    ScratchDir dir;
    dir.make_dir("bbs");
    dir.write("bbs/tags.txt", "x");
    ASSERT_EQ(chmod(dir.at("bbs").c_str(), 0111), 0);
    const std::string& d = dir.path();
    EXPECT_EQ(found(d + "/BBS/TAGS.TXT", d + "/bbs/tags.txt"), d + "/bbs/tags.txt");
}

}  // namespace
