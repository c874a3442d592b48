// SPDX-License-Identifier: MIT
// A BBS directory that other local users may write to (a DOS-style 0777
// upload or shared directory, or sticky /tmp), attacked the way such a user
// would while root or the BBS account runs: links swapped while the lookup
// follows them, hard links to files she may not write, FIFOs where a file
// is missing, a working directory too deep to name.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/local_users.h"
#include "support/scratch.h"

namespace {

using lumeko_test::kDisplayNames;
using lumeko_test::kTagFile;
using lumeko_test::RunOptions;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

using lumeko_test::kBbsGroup;
using lumeko_test::kBbsUser;
using lumeko_test::kOtherUser;
const std::string kTaglines = "Only one tagline today\r\n";
const std::string kSecret = "root:$6$the-shadow-file's-own-line:19000:0:99999:7:::\r\n";
const std::string kNotUsed = "not used: in a world-writable directory and ";

// CONFIG.TAG with the first display file's path given, the rest as usual.
std::string config_with_first(const std::string& path) { return lumeko_test::config_with(0, path); }

RunResult run_bounded(const ScratchDir& dir, const std::vector<std::string>& args, RunOptions options = {}) {
    options.deadline_seconds = 20;
    return lumeko_test::run_lumeko(dir, args, options);
}

void own_as(const std::string& path, uid_t user, gid_t group = kOtherUser) {
    ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
}

// Her link, made aside and hers from the start, as she would make it.
void plant_link(const ScratchDir& dir, const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), dir.at(name).c_str()), 0);
    own_as(dir.at(name), kOtherUser);
}

std::string display_bytes(const ScratchDir& dir) {
    std::string all;
    for (const std::string& name : kDisplayNames)
        if (dir.exists(name)) all += dir.read(name);
    return all;
}

// The sysop's link and hers trade places as fast as the kernel lets them,
// in a shared directory without the sticky bit, while root runs: whichever
// a run finds it follows, and hers is never followed. A look at the link
// and a second read of it by name would let her in within a few runs.
TEST(HostileDirectories, SwappedLinkIsNeverFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "the race is against a root run";
    struct Case {
        const char* name;
        std::string config;  // CONFIG.TAG
        std::string link;    // the sysop's link, swapped with hers
        std::string own;     // where the sysop's link leads
        std::function<void(const ScratchDir&, const ScratchDir&)> set_up;
        std::function<void(const ScratchDir&, const ScratchDir&, const RunResult&)> check;
    };
    const std::vector<Case> cases = {
        {"a link of the tag file", lumeko_test::kConfigTag, kTagFile, "real/tags.txt",
         [](const ScratchDir& dir, const ScratchDir& root_only) {
             dir.make_dir("real");
             dir.write("real/tags.txt", kTaglines);
             root_only.write("shadow", kSecret);
             ASSERT_EQ(chmod(root_only.at("shadow").c_str(), 0600), 0);
         },
         [](const ScratchDir& dir, const ScratchDir&, const RunResult& result) {
             EXPECT_EQ(display_bytes(dir).find("the-shadow-file"), std::string::npos) << "the secret was shown";
             if (result.status == 0) {
                 EXPECT_NE(dir.read("TAGLINE.ASC").find("Only one tagline"), std::string::npos);
             }
         }},
        // No other name matches TEXT in another letter case, so a run that
        // finds hers has nowhere else to go.
        {"a link of a display directory", lumeko_test::config_in("TEXT/"), "TEXT", "nodes/text",
         [](const ScratchDir& dir, const ScratchDir&) {
             dir.make_dir("nodes");
             dir.make_dir("nodes/text");
             dir.write(kTagFile, kTaglines);
         },
         [](const ScratchDir&, const ScratchDir& root_only, const RunResult&) {
             EXPECT_EQ(root_only.listing(), std::vector<std::string>{}) << "written in root's directory";
         }},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir root_only;
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        dir.write("CONFIG.TAG", c.config);
        c.set_up(dir, root_only);
        ASSERT_EQ(symlink(c.own.c_str(), dir.at(c.link).c_str()), 0);
        const std::string hers = "hers";
        plant_link(dir, hers, c.link == kTagFile ? root_only.at("shadow") : root_only.path());
        std::atomic<bool> stop{false};
        std::atomic<unsigned long> swaps{0};
        std::thread swapper([&] {
            const int at = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            while (!stop) {
                if (renameat2(at, c.link.c_str(), at, hers.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
            }
            close(at);
        });
        int passed_over = 0;
        for (int run = 0; run < 300; ++run) {
            const RunResult result = run_bounded(dir, {kTagFile});
            EXPECT_TRUE(result.status == 0 || result.status == 1) << c.name << ", run " << run << ": " << result.err;
            if (result.status == 1) {
                EXPECT_NE(result.err.find(kNotUsed + "owned by another user"), std::string::npos)
                    << c.name << ", run " << run << ": " << result.err;
                ++passed_over;
            }
            c.check(dir, root_only, result);
            if (HasFailure()) break;
        }
        stop = true;
        swapper.join();
        EXPECT_GT(swaps.load(), 0u) << c.name;
        std::cout << "[ figures  ] " << c.name << ": 300 runs against " << swaps.load() << " swaps, " << passed_over
                  << " found hers and passed it over\n";
    }
}

// What another user plants where the sysop's file is missing is missing
// too: never opened, so a FIFO of hers cannot hold a root run, and the
// sysop is told why the name that `ls` shows was not used.
TEST(HostileDirectories, PlantedEntriesAreNeverOpened) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    struct Case {
        const char* name;
        std::string planted;  // a FIFO of hers, or her hard link to root's secret
        bool hard_link;
        mode_t directory_mode;
        std::string error_line;
    };
    const std::vector<Case> cases = {
        {"her FIFO as the tag file, sticky directory", kTagFile, false, 01777,
         "lumeko: TAGS.TXT: " + kNotUsed + "owned by another user\n"},
        {"her FIFO as CONFIG.TAG, 0777 working directory", "CONFIG.TAG", false, 0777,
         "lumeko: CONFIG.TAG: " + kNotUsed + "owned by another user\n"},
        {"her hard link to root's file as the tag file", kTagFile, true, 01777,
         "lumeko: TAGS.TXT: " + kNotUsed + "has 2 hard links\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir root_only;
        ASSERT_EQ(chmod(dir.path().c_str(), c.directory_mode), 0);
        if (c.planted != "CONFIG.TAG") dir.write("CONFIG.TAG", lumeko_test::kConfigTag);
        if (c.planted != kTagFile) dir.write(kTagFile, kTaglines);
        if (c.hard_link) {
            // Made by root in the setup, whatever fs.protected_hardlinks says.
            root_only.write("shadow", kSecret);
            ASSERT_EQ(chmod(root_only.at("shadow").c_str(), 0600), 0);
            ASSERT_EQ(link(root_only.at("shadow").c_str(), dir.at(c.planted).c_str()), 0);
        } else {
            ASSERT_EQ(mkfifo(dir.at(c.planted).c_str(), 0666), 0);
            own_as(dir.at(c.planted), kOtherUser);
        }
        const RunResult result = run_bounded(dir, {kTagFile});
        EXPECT_EQ(result.status, 1) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, c.error_line) << c.name;
        EXPECT_EQ(display_bytes(dir), "") << c.name;
    }
}

// The BBS account's run, in sticky /tmp: another user hard-links the BBS's
// user file, which she cannot write but the account can, as a display
// file's name. It is not the sysop's file, so the run never writes it.
TEST(HostileDirectories, HardLinkedDisplayPathLeavesItsFileAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    ScratchDir bbs;
    const std::string users = "SYSOP,Sysop,1994\r\nCALLER,A Caller,1995\r\n";
    bbs.write("USERS.BBS", users);
    own_as(bbs.at("USERS.BBS"), 0, kBbsGroup);
    ASSERT_EQ(chmod(bbs.at("USERS.BBS").c_str(), 0664), 0);
    ASSERT_EQ(chmod(bbs.path().c_str(), 0755), 0);
    const ino_t inode = lumeko_test::status_of(bbs.at("USERS.BBS")).st_ino;
    ScratchDir shared;
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
    shared.write("CONFIG.TAG", lumeko_test::kConfigTag);
    shared.write(kTagFile, kTaglines);
    ASSERT_EQ(link(bbs.at("USERS.BBS").c_str(), shared.at("TAGLINE.ASC").c_str()), 0);
    const RunResult result = run_bounded(shared, {kTagFile}, lumeko_test::as_bbs_account());
    // The sticky bit keeps the account from renaming over root's entry.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(bbs.read("USERS.BBS"), users);
    EXPECT_EQ(lumeko_test::status_of(bbs.at("USERS.BBS")).st_ino, inode);
    EXPECT_EQ(lumeko_test::stray_temporaries(shared), std::vector<std::string>{});
}

// She plants a directory, or a file of hers, at a display name that is
// free, in a directory anyone may write to: passed over as not the
// sysop's, but a rename cannot replace a directory, nor, in a sticky
// directory, another user's file for a run that is not root. Each target
// is checked before the first rename, so such a run fails with the old set
// whole and says why, instead of leaving a mixed set; where the rename can
// replace what she planted, the run completes.
TEST(HostileDirectories, PlantedAtAFreeDisplayNameBeforeAnyRename) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    const lumeko_test::CompleteRun complete = lumeko_test::complete_run(kTaglines);
    const std::string planted_dir = "not used: a directory of another user holds the name";
    const std::string planted_file = "not used: a file of another user holds the name";
    struct Case {
        bool directory;  // what she plants at TAGLINE.RIP: a directory, or a file
        mode_t directory_mode;
        bool as_bbs_account;
        std::string refusal;  // after "lumeko: TAGLINE.RIP: "; "" where the run completes
    };
    const std::vector<Case> cases = {
        {true, 0777, false, planted_dir}, {true, 01777, false, planted_dir},  {true, 0777, true, planted_dir},
        {true, 01777, true, planted_dir}, {false, 0777, false, ""},           {false, 01777, false, ""},
        {false, 0777, true, ""},          {false, 01777, true, planted_file},
    };
    for (const Case& c : cases) {
        const std::string context = std::string(c.directory ? "a directory" : "a file") + " in a " +
                                    (c.directory_mode & S_ISVTX ? "sticky" : "non-sticky") + " directory, as " +
                                    (c.as_bbs_account ? "the BBS account" : "root");
        ScratchDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), c.directory_mode), 0);
        // Hers is the last display name; the run's own old pictures stand at
        // all the others.
        const std::string& last = kDisplayNames.back();
        lumeko_test::EachDisplay<std::string> old;
        old.fill("old picture");
        old.back().clear();
        lumeko_test::write_bbs_directory(dir, old);
        dir.write(kTagFile, kTaglines);
        const uid_t runner = c.as_bbs_account ? kBbsUser : 0;
        for (std::size_t i = 0; i + 1 < kDisplayNames.size(); ++i) own_as(dir.at(kDisplayNames[i]), runner, runner);
        const std::string hers = dir.at(last);
        if (c.directory) {
            dir.make_dir(last);
            dir.write(last + "/HERS", "hers");
            own_as(hers + "/HERS", kOtherUser);
        } else {
            dir.write(last, "hers");
        }
        own_as(hers, kOtherUser);
        const RunResult result = run_bounded(dir, {kTagFile},
                                             c.as_bbs_account ? lumeko_test::as_bbs_account() : RunOptions{});
        if (c.refusal.empty()) {
            EXPECT_EQ(result.status, 0) << context << ": " << result.err;
            EXPECT_EQ(result.err, "") << context;
            for (std::size_t i = 0; i < kDisplayNames.size(); ++i)
                EXPECT_TRUE(dir.read(kDisplayNames[i]) == complete.files[i]) << context << ": " << kDisplayNames[i];
        } else {
            EXPECT_EQ(result.status, 1) << context;
            EXPECT_EQ(result.err, "lumeko: " + last + ": " + c.refusal + "\n") << context;
            for (std::size_t i = 0; i + 1 < kDisplayNames.size(); ++i)
                EXPECT_EQ(dir.read(kDisplayNames[i]), "old picture") << context << ": " << kDisplayNames[i];
            EXPECT_EQ(c.directory ? dir.read(last + "/HERS") : dir.read(last), "hers") << context;
        }
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << context;
    }
}

// Should a rename still fail after the check (a directory planted in the
// last moment, as the disk of the test makes it), the files of the set
// already in are put back: each was swapped with its old file, which waited
// aside, or took a name that held nothing, which is removed again. Where
// the file system cannot swap names, those already in stay new, and the
// line says which.
TEST(HostileDirectories, ARenameThatFailsPutsTheSetBack) {
    const lumeko_test::CompleteRun complete = lumeko_test::complete_run(kTaglines);
    struct Case {
        const char* name;
        bool old_set;  // an earlier run's set is there
        std::string disk_faults;
        std::size_t failing;      // the display file whose rename fails
        std::string new_already;  // "" when the old set is back whole
    };
    // Each file takes one rename where an old one is there to swap with,
    // two where its name is free (the swap finds nothing).
    const std::vector<Case> cases = {
        {"the first file's rename", true, "rename=1", 0, ""},
        {"the second file's", true, "rename=2", 1, ""},
        {"the last file's", true, "rename=3", 2, ""},
        {"the last file's, the set all new names", false, "rename=6", 2, ""},
        {"the second file's, without swapped names", true, "no-exchange rename=3", 1, " (new already: TAGLINE.ASC)"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, c.old_set ? lumeko_test::pictures_of("old picture")
                                                        : lumeko_test::EachDisplay<std::string>{});
        dir.write(kTagFile, kTaglines);
        RunOptions options;
        options.disk_faults = c.disk_faults;
        const RunResult result = run_bounded(dir, {kTagFile}, options);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, "lumeko: " + kDisplayNames[c.failing] + ": Is a directory" + c.new_already + "\n")
            << c.name;
        for (std::size_t i = 0; i < kDisplayNames.size(); ++i) {
            const bool is_new = !c.new_already.empty() && i < c.failing;
            if (is_new) {
                EXPECT_TRUE(dir.read(kDisplayNames[i]) == complete.files[i]) << c.name << ": " << kDisplayNames[i];
            } else if (c.old_set) {
                EXPECT_EQ(dir.read(kDisplayNames[i]), "old picture") << c.name << ": " << kDisplayNames[i];
            } else {
                EXPECT_FALSE(dir.exists(kDisplayNames[i])) << c.name << ": " << kDisplayNames[i];
            }
        }
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
    }
}

// Under a working directory whose path is longer than the system will tell
// (PATH_MAX), a relative path up to /dev is still in /dev: a link there is
// the system's, followed to its device, and never replaced by a file.
TEST(HostileDirectories, DeviceDirectoryKnownUnderADeepWorkingDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link in /dev";
    // /dev is the whole machine's: the link's name is this run's own, so two
    // checkouts running the suite at once never take each other's.
    const std::string device_name = "LUMEKO-" + std::to_string(getpid());
    const std::string device_link = "/dev/" + device_name;
    ASSERT_EQ(symlink("/dev/null", device_link.c_str()), 0);
    const struct RemovedAtTheEnd {
        const std::string& path;
        ~RemovedAtTheEnd() { unlink(path.c_str()); }
    } removed_at_the_end{device_link};
    ScratchDir dir;
    int depth = 0;
    for (char c : dir.path()) depth += c == '/';
    int deep = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(deep, 0);
    const std::string component(200, 'd');
    for (int level = 0; level < 30; ++level, ++depth) {
        ASSERT_EQ(mkdirat(deep, component.c_str(), 0755), 0);
        const int next = openat(deep, component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(deep);
        deep = next;
        ASSERT_GE(deep, 0);
    }
    std::string up;
    for (int level = 0; level < depth; ++level) up += "../";
    auto write_at = [&](const char* name, const std::string& bytes) {
        const int fd = openat(deep, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    };
    write_at("CONFIG.TAG", config_with_first(up + "dev/" + device_name));
    write_at(kTagFile.c_str(), kTaglines);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<std::string> words = lumeko_test::program_command({kTagFile});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int quiet = open("/dev/null", O_RDWR);
        if (fchdir(deep) != 0 || quiet < 0) _exit(127);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        alarm(20);  // a run that hangs ends, and fails the test
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    struct stat st {};
    EXPECT_EQ(lstat(device_link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the system's link was replaced";
    EXPECT_EQ(fstatat(deep, "TAGLINE.RIP", &st, 0), 0) << "the run went on to the other files";
    close(deep);
}

// Sysops link one CONFIG.TAG into each node directory, or a tag file from
// a shared collection. A display path that names such a link, in any letter
// case, is refused as the file itself would be: the link stays a link, and
// the next run still reads what it read before.
TEST(HostileDirectories, LinksToTheInputsAreRefused) {
    struct Case {
        const char* name;
        std::string link;          // made a link to the real file in conf/
        std::string display_path;  // CONFIG.TAG's second line
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a linked CONFIG.TAG", "CONFIG.TAG", "config.tag", "the same file as CONFIG.TAG"},
        {"a linked tag file", kTagFile, "Tags.Txt", "the same file as the tag file"},
        {"a link to a link of the tag file", kTagFile, "AGAIN.LNK", "the same file as the tag file"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.make_dir("conf");
        const std::string config = lumeko_test::config_with(lumeko::ansi_display, c.display_path);
        dir.write("CONFIG.TAG", config);
        dir.write(kTagFile, kTaglines);
        ASSERT_EQ(rename(dir.at(c.link).c_str(), dir.at("conf/" + c.link).c_str()), 0);
        ASSERT_EQ(symlink(("conf/" + c.link).c_str(), dir.at(c.link).c_str()), 0);
        ASSERT_EQ(symlink(c.link.c_str(), dir.at("AGAIN.LNK").c_str()), 0);
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile});
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, "lumeko: " + c.display_path + ": " + c.reason + "\n") << c.name;
        struct stat st {};
        ASSERT_EQ(lstat(dir.at(c.link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": the link was replaced";
        EXPECT_EQ(dir.read("conf/" + c.link), c.link == kTagFile ? kTaglines : config) << c.name;
        EXPECT_FALSE(dir.exists("TAGLINE.RIP")) << c.name;
    }
}

// A name on standard error comes out with its control bytes escaped,
// wherever it came from: here the text of a link on the way to a display
// file, naming a directory the BBS account may not write, shown in the
// hint of what the account could not do. The cron mail
// and the sysop's terminal never get the raw bytes.
TEST(HostileDirectories, NamesFromLinksAreEscapedOnStandardError) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string inside = "in\x1b]0;owned\x07\x7f\x9b\r\tside";
    dir.make_dir(inside);
    ASSERT_EQ(symlink(inside.c_str(), dir.at("VIA").c_str()), 0);
    dir.write("CONFIG.TAG", config_with_first("VIA/TAGLINE.ASC"));
    dir.write(kTagFile, kTaglines);
    const RunResult result = run_bounded(dir, {kTagFile}, lumeko_test::as_bbs_account());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "lumeko: VIA/TAGLINE.ASC: Permission denied (cannot write in '" + dir.path() +
                              "/in\\e]0;owned\\x07\\x7f\\x9b\\r\\tside')\n");
}

}  // namespace
