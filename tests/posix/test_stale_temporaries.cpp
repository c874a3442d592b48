// SPDX-License-Identifier: MIT
// What a run killed before its install left beside the display files: the
// next run that holds the directory's lock removes it, and nothing else,
// deciding by the entry it opened and by whether the run that made it
// still lives.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/local_users.h"
#include "support/scratch.h"

namespace {

using lumeko_test::kTagFile;
using lumeko_test::RunOptions;
using lumeko_test::ScratchDir;

// This boot's id as the program writes it in its temporaries' names.
std::string this_boot() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    std::string digits;
    for (const char c : id)
        if (c != '-') digits.push_back(c);
    EXPECT_EQ(digits.size(), 32u) << id;
    return digits;
}

// A process id no process has: past the highest the kernel hands out.
long no_process() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    long highest = 0;
    in >> highest;
    EXPECT_GT(highest, 0);
    return highest + 1;
}

std::string temporary_of(long pid, const std::string& boot, const std::string& stamp = "1f") {
    return ".lumeko-" + std::to_string(pid) + "-" + boot + "-" + stamp + "-0.tmp";
}

// One directory holding every kind of entry at once, and one run: each is
// removed or kept as its row says.
TEST(StaleTemporaries, OnlyTheRunnersOwnFilesOfRunsGoneAreRemoved) {
    const std::string boot = this_boot();
    const std::string other_boot(32, 'e');
    const long gone = no_process();
    const long living = static_cast<long>(getpid());
    struct Case {
        const char* what;
        std::string name;
        void (*make)(const ScratchDir& dir, const std::string& name);
        bool removed;
    };
    const auto plain = [](const ScratchDir& dir, const std::string& name) { dir.write(name, "half a picture"); };
    const std::vector<Case> cases = {
        {"of a run gone", temporary_of(gone, boot), plain, true},
        {"of a run of another boot, whose id lives now", temporary_of(living, other_boot, "2f"), plain, true},
        {"of a run that could not tell its boot, gone", temporary_of(gone, std::string(32, '0'), "3f"), plain, true},
        {"of a run that lives", temporary_of(living, boot, "4f"), plain, false},
        {"with a second name", temporary_of(gone, boot, "6f"),
         [](const ScratchDir& dir, const std::string& name) {
             dir.write("SECOND.NAM", "one file, two names");
             ASSERT_EQ(link(dir.at("SECOND.NAM").c_str(), dir.at(name).c_str()), 0);
         },
         false},
        {"a link", temporary_of(gone, boot, "7f"),
         [](const ScratchDir& dir, const std::string& name) {
             dir.write("LINKED.TO", "the runner's own file");
             ASSERT_EQ(symlink("LINKED.TO", dir.at(name).c_str()), 0);
         },
         false},
        {"a directory", temporary_of(gone, boot, "8f"),
         [](const ScratchDir& dir, const std::string& name) { dir.make_dir(name); }, false},
        {"another name", ".lumeko-" + std::to_string(gone) + "-9f-0.tmp", plain, false},
        {"a name of the pattern but its end", temporary_of(gone, boot, "af") + "~", plain, false},
        {"the sysop's own", "NOTES.TMP", plain, false},
    };
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir);
    dir.write(kTagFile, "The one tagline\r\n");
    for (const Case& c : cases) c.make(dir, c.name);
    const std::vector<std::string> before = dir.listing();
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {kTagFile});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const Case& c : cases) {
        struct stat st {};
        EXPECT_EQ(lstat(dir.at(c.name).c_str(), &st) != 0, c.removed) << c.what;
    }
    EXPECT_EQ(dir.read("SECOND.NAM"), "one file, two names");
    EXPECT_EQ(dir.read("LINKED.TO"), "the runner's own file");
    std::vector<std::string> expected(lumeko_test::kDisplayNames.begin(), lumeko_test::kDisplayNames.end());
    for (const std::string& name : before)
        if (std::none_of(cases.begin(), cases.end(), [&](const Case& c) { return c.removed && c.name == name; }))
            expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.listing(), expected);
}

// Another user's temporary, of a run gone, is hers to clean up, beside one
// of the runner's own that goes. (A case of its own: only root can give a
// file to another user, and the rest runs as any user.)
TEST(StaleTemporaries, AnotherUsersIsKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    const std::string boot = this_boot();
    const std::string own = temporary_of(no_process(), boot);
    const std::string hers = temporary_of(no_process(), boot, "5f");
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir);
    dir.write(kTagFile, "The one tagline\r\n");
    dir.write(own, "half a picture");
    dir.write(hers, "hers");
    ASSERT_EQ(chown(dir.at(hers).c_str(), lumeko_test::kOtherUser, lumeko_test::kOtherUser), 0);
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {kTagFile});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(dir.exists(own));
    EXPECT_EQ(dir.read(hers), "hers");
}

// A run that gave up waiting for another's lock does not clean that
// directory: the one holding it may be a run still preparing its set.
TEST(StaleTemporaries, ADirectoryGoneWithoutItsLockIsLeftAsItIs) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir);
    dir.write(kTagFile, "The one tagline\r\n");
    const std::string stale = temporary_of(no_process(), this_boot());
    dir.write(stale, "half a picture");
    const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    RunOptions options;
    options.short_lock_wait = true;
    const lumeko_test::RunResult given_up = lumeko_test::run_lumeko(dir, {kTagFile}, options);
    close(held);
    EXPECT_EQ(given_up.status, 0) << given_up.err;
    EXPECT_NE(given_up.err.find("going on without it"), std::string::npos) << given_up.err;
    EXPECT_TRUE(dir.exists(stale));

    // Once the lock is free, the next run removes it.
    EXPECT_EQ(lumeko_test::run_lumeko(dir, {kTagFile}).status, 0);
    EXPECT_FALSE(dir.exists(stale));
}

}  // namespace
