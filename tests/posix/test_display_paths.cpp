// SPDX-License-Identifier: MIT
// What a display path may name in a real BBS directory, run as root as
// from a crontab: each kind of entry decides what is written and where,
// the tag file and CONFIG.TAG are never written, owners and modes stay as
// the sysop set them, and another user can steer nothing.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/display_set.h"
#include "support/bbs_directory.h"
#include "support/local_users.h"
#include "support/scratch.h"

namespace {

using lumeko_test::kDisplayNames;
using lumeko_test::kErrorLines;
using lumeko_test::kTagFile;
using lumeko_test::RunOptions;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

using lumeko_test::kBbsGroup;
using lumeko_test::kBbsUser;
using lumeko_test::kSysop;
using lumeko_test::status_of;
const std::string kTaglines = "Only one tagline today\r\n";
const std::string kVictim = "#!/bin/sh\necho root's own script\n";

// CONFIG.TAG with the ASCII path given, the others as usual.
void write_directory(const ScratchDir& dir, const std::string& ascii_path) {
    dir.write("CONFIG.TAG", lumeko_test::config_with(lumeko::ascii_display, ascii_path));
    dir.write(kTagFile, kTaglines);
}

void make_socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

RunResult run_with_deadline(const ScratchDir& dir, RunOptions options = {}) {
    options.deadline_seconds = 20;
    return lumeko_test::run_lumeko(dir, {kTagFile}, options);
}

TEST(DisplayPaths, WhatThePathNamesDecides) {
    if (geteuid() != 0) GTEST_SKIP() << "the table is that of a root run";
    struct Case {
        const char* name;
        std::string ascii_path;                        // CONFIG.TAG's first line
        std::function<void(const ScratchDir&)> plant;  // what is there before the run
        int status;
        std::string error_line;                        // on standard error; "" for none
        std::function<void(const ScratchDir&)> check;  // what is left where
    };
    auto written_as_file = [](const ScratchDir& dir) {
        EXPECT_TRUE(S_ISREG(status_of(dir.at("TAGLINE.ASC")).st_mode));
        EXPECT_NE(dir.read("TAGLINE.ASC").find("Only one tagline today"), std::string::npos);
    };
    auto victim_untouched = [](const ScratchDir& dir) { EXPECT_EQ(dir.read("VICTIM"), kVictim); };
    // /dev/shm and /dev are the whole machine's: the names are this run's
    // own, so two checkouts running the suite at once never meet there.
    const ScratchDir ram_disk("/dev/shm");
    const std::string on_ram_disk = ram_disk.at("TAGLINE.ASC");
    // A name in /dev that the run's own scratch directory on /dev/shm
    // already makes unique: nobody else's run can be using it.
    const std::string nothing_in_dev = "/dev/" + ram_disk.path().substr(ram_disk.path().rfind('/') + 1);
    const std::vector<Case> cases = {
        {"nothing yet", "TAGLINE.ASC", [](const ScratchDir&) {}, 0, "", written_as_file},
        {"a regular file", "TAGLINE.ASC", [](const ScratchDir& d) { d.write("TAGLINE.ASC", "old"); }, 0, "",
         written_as_file},
        {"a link to a root-owned file", "TAGLINE.ASC",
         [](const ScratchDir& d) { ASSERT_EQ(symlink(d.at("VICTIM").c_str(), d.at("TAGLINE.ASC").c_str()), 0); }, 0, "",
         [&](const ScratchDir& d) {
             written_as_file(d);
             victim_untouched(d);
         }},
        {"a link to a device, outside /dev", "TAGLINE.ASC",
         [](const ScratchDir& d) { ASSERT_EQ(symlink("/dev/null", d.at("TAGLINE.ASC").c_str()), 0); }, 0, "",
         written_as_file},
        {"a character device", "/dev/null", [](const ScratchDir&) {}, 0, "",
         [](const ScratchDir&) { EXPECT_TRUE(S_ISCHR(status_of("/dev/null").st_mode)); }},
        {"a FIFO", "TAGLINE.ASC", [](const ScratchDir& d) { ASSERT_EQ(mkfifo(d.at("TAGLINE.ASC").c_str(), 0666), 0); },
         1, "lumeko: TAGLINE.ASC: a FIFO, not a file",
         [](const ScratchDir& d) { EXPECT_TRUE(S_ISFIFO(status_of(d.at("TAGLINE.ASC")).st_mode)); }},
        {"a socket", "TAGLINE.ASC", [](const ScratchDir& d) { make_socket(d.at("TAGLINE.ASC")); }, 1,
         "lumeko: TAGLINE.ASC: a socket, not a file",
         [](const ScratchDir& d) { EXPECT_TRUE(S_ISSOCK(status_of(d.at("TAGLINE.ASC")).st_mode)); }},
        {"a block device", "TAGLINE.ASC",
         [](const ScratchDir& d) { ASSERT_EQ(mknod(d.at("TAGLINE.ASC").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0); },
         1, "lumeko: TAGLINE.ASC: a block device, not a file",
         [](const ScratchDir& d) { EXPECT_TRUE(S_ISBLK(status_of(d.at("TAGLINE.ASC")).st_mode)); }},
        {"a directory", "TAGLINE.ASC", [](const ScratchDir& d) { d.make_dir("TAGLINE.ASC"); }, 1,
         "lumeko: TAGLINE.ASC: a directory, not a file",
         [](const ScratchDir& d) { EXPECT_EQ(d.listing("TAGLINE.ASC"), std::vector<std::string>{}); }},
        {"/dev/stdout leading to a pipe", "/dev/stdout", [](const ScratchDir&) {}, 1,
         "lumeko: /dev/stdout: leads to a FIFO, not a file",
         [](const ScratchDir&) { EXPECT_TRUE(S_ISLNK(status_of("/dev/stdout").st_mode)); }},
        {"nothing yet, on the RAM disk /dev/shm", on_ram_disk, [](const ScratchDir&) {}, 0, "",
         [&](const ScratchDir&) {
             EXPECT_TRUE(S_ISREG(status_of(on_ram_disk).st_mode));
             EXPECT_EQ(unlink(on_ram_disk.c_str()), 0);
         }},
        {"nothing, in /dev", nothing_in_dev, [](const ScratchDir&) {}, 1,
         "lumeko: " + nothing_in_dev + ": No such file or directory",
         [&](const ScratchDir&) { EXPECT_NE(access(nothing_in_dev.c_str(), F_OK), 0); }},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_directory(dir, c.ascii_path);
        dir.write("VICTIM", kVictim);
        ASSERT_EQ(chmod(dir.at("VICTIM").c_str(), 0755), 0);
        c.plant(dir);
        const RunResult result = run_with_deadline(dir);
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
        if (c.status != 0) {
            EXPECT_EQ(result.err, c.error_line + "\n") << c.name;
            EXPECT_EQ(result.out.substr(result.out.size() - std::min(result.out.size(), kErrorLines.size())),
                      kErrorLines)
                << c.name;
            EXPECT_FALSE(dir.exists("TAGLINE.ANS")) << c.name << ": nothing written after the refusal";
        } else {
            EXPECT_EQ(result.err, "") << c.name;
            EXPECT_TRUE(dir.exists("TAGLINE.RIP")) << c.name;
        }
        c.check(dir);
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
        victim_untouched(dir);
    }
}

// A typo in CONFIG.TAG must not destroy the tag collection or the
// configuration itself, whatever the letter case of the typo.
TEST(DisplayPaths, TagFileAndConfigurationAreNeverWritten) {
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> names = {{"TAGS.TXT", "the same file as the tag file"},
                                     {"tags.txt", "the same file as the tag file"},
                                     {"CONFIG.TAG", "the same file as CONFIG.TAG"},
                                     {"Config.Tag", "the same file as CONFIG.TAG"}};
    for (std::size_t line = 0; line < lumeko::kDisplayFileCount; ++line) {
        for (const Case& c : names) {
            ScratchDir dir;
            const std::string config = lumeko_test::config_with(line, c.path);
            dir.write("CONFIG.TAG", config);
            dir.write(kTagFile, kTaglines);
            const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile});
            const std::string context = c.path + " on line " + std::to_string(line + 1);
            EXPECT_EQ(result.status, 1) << context;
            EXPECT_EQ(result.err, "lumeko: " + c.path + ": " + c.reason + "\n") << context;
            EXPECT_EQ(dir.read(kTagFile), kTaglines) << context;
            EXPECT_EQ(dir.read("CONFIG.TAG"), config) << context;
            // Not one file of the set, the ones before the refused path too.
            for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
                if (i == line) continue;
                EXPECT_FALSE(dir.exists(kDisplayNames[i])) << context;
            }
        }
    }
}

// Two display paths that name one file would leave one picture where the
// console announced two (TAGLINE.ASC holding the RIP script): the run
// stops right after the first creating line, before any file is begun, and
// names the first such pair. A link and a second hard link are entries of
// their own, each replaced by its own picture, and a device takes each
// picture in turn.
TEST(DisplayPaths, TheSameFileNamedTwice) {
    constexpr std::size_t first = 0, second = 1, third = lumeko_test::kLastDisplay;
    struct Case {
        const char* name;
        lumeko_test::PathsGiven paths;
        std::function<void(const ScratchDir&)> plant;
        std::string refusal;  // after "lumeko: CONFIG.TAG: "; "" where the run completes
    };
    const auto nothing = [](const ScratchDir&) {};
    const std::vector<Case> cases = {
        {"by the same name",
         {{first, "ONE.TXT"}, {second, "ONE.TXT"}},
         nothing,
         "the first and second display paths name the same file (ONE.TXT)"},
        {"a new name in two letter cases",
         {{first, "Both.Pic"}, {third, "BOTH.PIC"}},
         nothing,
         "the first and third display paths name the same file (BOTH.PIC)"},
        {"a file there, in another letter case",
         {{third, "Tagline.Asc"}},
         [](const ScratchDir& d) { d.write("tagline.asc", "old picture"); },
         "the first and third display paths name the same file (Tagline.Asc)"},
        {"one directory by two paths",
         {{first, "text/T.ASC"}, {second, "TEXT.LNK/t.asc"}},
         [](const ScratchDir& d) {
             d.make_dir("text");
             ASSERT_EQ(symlink("text", d.at("TEXT.LNK").c_str()), 0);
         },
         "the first and second display paths name the same file (TEXT.LNK/t.asc)"},
        {"all three: the first pair",
         {{first, "ALL.TXT"}, {second, "all.txt"}, {third, "All.Txt"}},
         nothing,
         "the first and second display paths name the same file (all.txt)"},
        {"a link to another path's file",
         {{second, "ASC.LNK"}},
         [](const ScratchDir& d) {
             d.write("TAGLINE.ASC", "old picture");
             ASSERT_EQ(symlink("TAGLINE.ASC", d.at("ASC.LNK").c_str()), 0);
         },
         ""},
        {"a second hard link of another path's file",
         {{second, "HARD.ANS"}},
         [](const ScratchDir& d) {
             d.write("TAGLINE.ASC", "old picture");
             ASSERT_EQ(link(d.at("TAGLINE.ASC").c_str(), d.at("HARD.ANS").c_str()), 0);
         },
         ""},
        {"/dev/null twice", {{first, "/dev/null"}, {third, "/dev/null"}}, nothing, ""},
    };
    const lumeko_test::CompleteRun complete = lumeko_test::complete_run(kTaglines);
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.write("CONFIG.TAG", lumeko_test::config_with(c.paths));
        dir.write(kTagFile, kTaglines);
        c.plant(dir);
        const std::vector<std::string> before = dir.listing();
        const RunResult result = run_with_deadline(dir);
        if (!c.refusal.empty()) {
            EXPECT_EQ(result.status, 1) << c.name;
            EXPECT_EQ(result.err, "lumeko: CONFIG.TAG: " + c.refusal + "\n") << c.name;
            EXPECT_EQ(result.out,
                      lumeko_test::console_through(complete, lumeko_test::kCreatingLines.front()) + kErrorLines)
                << c.name;
            EXPECT_EQ(dir.listing(), before) << c.name << ": nothing changed";
            if (dir.exists("tagline.asc")) {
                EXPECT_EQ(dir.read("tagline.asc"), "old picture") << c.name;
            }
            continue;
        }
        EXPECT_EQ(result.status, 0) << c.name << "\n" << result.err;
        EXPECT_EQ(result.err, "") << c.name;
        for (std::size_t row = 0; row < lumeko::kDisplayFileCount; ++row) {
            const std::string* given = lumeko_test::path_given(c.paths, row);
            const std::string path = given ? *given : kDisplayNames[row];
            if (path == "/dev/null") continue;
            EXPECT_TRUE(S_ISREG(status_of(dir.at(path)).st_mode)) << c.name << ": " << path;
            EXPECT_TRUE(dir.read(path) == complete.files[row]) << c.name << ": " << path;
        }
    }
}

// A root run gives each replaced file back to its owner and group with its
// permission bits, so the BBS can still read it; never set-id bits, which
// a display file has no use for.
TEST(DisplayPaths, RootKeepsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{06750}}) {
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
        dir.write(kTagFile, kTaglines);
        for (const std::string& name : kDisplayNames) {
            ASSERT_EQ(chown(dir.at(name).c_str(), kBbsUser, kBbsGroup), 0);
            ASSERT_EQ(chmod(dir.at(name).c_str(), mode), 0);
        }
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile});
        EXPECT_EQ(result.status, 0) << result.err;
        for (const std::string& name : kDisplayNames) {
            const struct stat st = status_of(dir.at(name));
            EXPECT_EQ(st.st_uid, kBbsUser) << name;
            EXPECT_EQ(st.st_gid, kBbsGroup) << name;
            EXPECT_EQ(st.st_mode & 07777, mode & 0777) << name;
            EXPECT_NE(dir.read(name), "old picture") << name;
        }
    }
}

// The BBS account's run in a directory anyone may write to, sticky, as
// /tmp or a shared door directory is: what root put there is the sysop's
// and is used (only entries of other users are passed over as planted).
// The display files, root's but writable by all, are rewritten in place.
TEST(DisplayPaths, BbsAccountUsesRootsFilesInAStickyDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
    dir.write(kTagFile, kTaglines);
    for (const std::string& name : kDisplayNames) ASSERT_EQ(chmod(dir.at(name).c_str(), 0666), 0);
    RunOptions options;
    options.uid = static_cast<int>(kBbsUser);
    options.gid = static_cast<int>(kBbsGroup);
    const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
    EXPECT_EQ(result.ending, lumeko_test::exited(0)) << result.err;
    EXPECT_EQ(result.err, "");
    const lumeko_test::CompleteRun complete = lumeko_test::complete_run(kTaglines);
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
        EXPECT_TRUE(dir.read(kDisplayNames[i]) == complete.files[i]) << kDisplayNames[i];
        EXPECT_EQ(status_of(dir.at(kDisplayNames[i])).st_uid, 0u) << kDisplayNames[i] << ": still root's";
    }
    EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun) << "a stray file was left";
}

// The sysop's BBS account, sharing a group with the sysop, as cron runs it.
// Refused, it is told what to do where it could do it itself: a file or a
// directory it owns whose bits refuse it.
TEST(DisplayPaths, BbsAccountMayOnlyWriteWhatItMayWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    struct Case {
        const char* name;
        uid_t file_owner;  // of TAGLINE.ASC, in the BBS account's group
        mode_t mode;
        uid_t directory_owner;  // of the directory, in the BBS account's group
        mode_t directory_mode;
        int status;
        std::string error_line;  // "{dir}" for the directory
        bool rewritten;
    };
    const std::vector<Case> cases = {
        {"group-writable file of the sysop: in place", kSysop, 0664, 0, 0775, 0, "", true},
        {"read-only file of the sysop: refused", kSysop, 0444, 0, 0775, 1, "lumeko: TAGLINE.ASC: Permission denied\n",
         false},
        {"read-only file of its own: refused, with the chmod", kBbsUser, 0444, 0, 0775, 1,
         "lumeko: TAGLINE.ASC: Permission denied (it is read-only: chmod u+w '{dir}/tagline.asc')\n", false},
        {"directory the account may not write: refused, naming it", kSysop, 0666, 0, 0755, 1,
         "lumeko: TAGLINE.ASC: Permission denied (cannot write in '{dir}')\n", false},
        {"read-only directory of its own: refused, with the chmod", kSysop, 0666, kBbsUser, 0555, 1,
         "lumeko: TAGLINE.ASC: Permission denied (its directory is read-only: chmod u+w '{dir}')\n", false},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_directory(dir, "TAGLINE.ASC");
        // On disk in small letters, as a sysop's unpacked files often are:
        // the command names the file by its real name.
        const std::string file = dir.at("tagline.asc");
        lumeko_test::write_file(file, "old picture");
        ASSERT_EQ(chown(file.c_str(), c.file_owner, kBbsGroup), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        ASSERT_EQ(chown(dir.path().c_str(), c.directory_owner, kBbsGroup), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.directory_mode), 0);
        const ino_t inode = status_of(file).st_ino;
        RunOptions options;
        options.uid = static_cast<int>(kBbsUser);
        options.gid = static_cast<int>(kBbsGroup);
        const RunResult result = run_with_deadline(dir, options);
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
        EXPECT_EQ(result.err, lumeko_test::with_directory(c.error_line, dir)) << c.name;
        const struct stat st = status_of(file);
        EXPECT_EQ(st.st_ino, inode) << c.name << ": never a new inode it could not give back";
        EXPECT_EQ(st.st_uid, c.file_owner) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(lumeko_test::read_file(file) != "old picture", c.rewritten) << c.name;
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // for the scratch directory to go
    }
}

// While a display file is written, its temporary is no more readable than
// the file it replaces: it has the target's owner and mode before a byte
// is in it.
TEST(DisplayPaths, TemporaryIsPrivateWhileWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    ScratchDir dir;
    dir.write("TAGLINE.RIP", "old picture");
    ASSERT_EQ(chown(dir.at("TAGLINE.RIP").c_str(), kBbsUser, kBbsGroup), 0);
    ASSERT_EQ(chmod(dir.at("TAGLINE.RIP").c_str(), 0600), 0);
    const mode_t old_mask = umask(0);  // would make a careless temporary 0666
    lumeko::DisplaySet file;
    file.open_for_writing(dir.at("TAGLINE.RIP"));
    file.write_line(std::string(300000, 'n'));  // past the buffer: bytes are in it
    int temporaries_seen = 0;
    const dev_t scratch_device = status_of(dir.path()).st_dev;
    for (const int fd : lumeko_test::open_descriptors(getpid())) {
        // Unnamed, on the scratch directory's disk, with bytes in it.
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != scratch_device || st.st_nlink != 0 ||
            st.st_size == 0)
            continue;
        ++temporaries_seen;
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, kBbsUser);
        EXPECT_EQ(st.st_gid, kBbsGroup);
    }
    file.close_file();
    umask(old_mask);
    EXPECT_EQ(temporaries_seen, 1);
    EXPECT_EQ(status_of(dir.at("TAGLINE.RIP")).st_mode & 07777, 0600u);
}

}  // namespace

namespace {

// Another user swaps the display path between a FIFO, a link to a
// root-owned script and a regular file, as fast as it can, while root
// runs: no run hangs, and the script never changes.
TEST(DisplayPathRaces, SwappedEntryNeverLeadsAWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "the race is against a root run";
    ScratchDir dir;
    write_directory(dir, "TAGLINE.ASC");
    ScratchDir elsewhere;
    elsewhere.write("VICTIM", kVictim);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string path = dir.at("TAGLINE.ASC"), aside = dir.at("swap.tmp");
        for (unsigned round = 0; !stop; ++round) {
            unlink(aside.c_str());
            switch (round % 3) {
            case 0: mkfifo(aside.c_str(), 0666); break;
            case 1: EXPECT_EQ(symlink(elsewhere.at("VICTIM").c_str(), aside.c_str()), 0); break;
            default: lumeko_test::write_file(aside, "plain"); break;
            }
            rename(aside.c_str(), path.c_str());
        }
    });
    int refused = 0;
    for (int run = 0; run < 150; ++run) {
        const RunResult result = run_with_deadline(dir);
        EXPECT_TRUE(result.status == 0 || result.status == 1) << "run " << run << " status " << result.status;
        if (result.status == 1) ++refused;
        EXPECT_EQ(elsewhere.read("VICTIM"), kVictim) << "run " << run;
        if (HasFailure()) break;
    }
    stop = true;
    swapper.join();
    std::cout << "[ figures  ] 150 runs against a swapped display path: " << refused << " refused\n";
}

// In a shared directory another user plants a capitals twin of the
// sysop's display directory, over and over: nothing is ever written in it.
TEST(DisplayPathRaces, PlantedCaseVariantDirectoryIsNeverUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    dir.make_dir("text");
    dir.write("CONFIG.TAG", lumeko_test::config_in("TEXT/"));
    dir.write(kTagFile, kTaglines);
    std::atomic<bool> stop{false};
    std::thread planter([&] {
        // Made aside and moved in whole, as the other user's own: it never
        // appears in the shared directory as anyone else's.
        const std::string twin = dir.at("TEXT"), aside = dir.at("aside");
        while (!stop) {
            if (mkdir(aside.c_str(), 0777) != 0) continue;
            EXPECT_EQ(lchown(aside.c_str(), kBbsUser, kBbsGroup), 0);
            if (rename(aside.c_str(), twin.c_str()) != 0) rmdir(aside.c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            rmdir(twin.c_str());
        }
    });
    for (int run = 0; run < 100; ++run) {
        const RunResult result = run_with_deadline(dir);
        EXPECT_EQ(result.status, 0) << "run " << run << ": " << result.err;
        if (HasFailure()) break;
    }
    stop = true;
    planter.join();
    EXPECT_EQ(dir.listing("text"), lumeko_test::listing_with({}));
    EXPECT_FALSE(dir.exists("TEXT"));
}

}  // namespace
