// SPDX-License-Identifier: MIT
// Faults thrown at whole runs of the built program, the way a BBS machine
// meets them: a disk that fills up in the middle of a display file, paths
// that lead nowhere, a tag file that changes under the run, Ctrl-C and
// termination signals at every step, and kill -9 at random moments. Whatever
// happens, each display file must be its whole old picture or its whole new
// one, and the three must be one set (all old unless the run got as far as
// putting them in place); nothing else may be left in the directory, and
// the console and exit status must say what happened.
//
// The run is held at a chosen point by its own console: the test leaves only
// so much room in the pipe it writes to, so the program waits on its next
// console write (or in a blocking read or open of a FIFO) while the test
// acts. The release program has no pause of its own.

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "phases/random_generator.h"
#include "support/bbs_directory.h"
#include "support/local_users.h"
#include "support/scratch.h"
#include "support/strace.h"

namespace {

using lumeko::ansi_display;
using lumeko::ascii_display;
using lumeko::rip_display;
using lumeko_test::CompleteRun;
using lumeko_test::config_with;
using lumeko_test::kBreakLine;
using lumeko_test::kCreatingLines;
using lumeko_test::kDisplayNames;
using lumeko_test::kErrorLines;
using lumeko_test::kTagFile;
using lumeko_test::RunOptions;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

const std::string kYesterday = "Sysops never sleep, ok\r\n";  // the pictures already in place
const std::string kToday = "Nothing is foolproof\r\n";        // the one this run makes

const CompleteRun& old_run() {
    static const CompleteRun run = lumeko_test::complete_run(kYesterday);
    return run;
}

const CompleteRun& new_run() {
    static const CompleteRun run = lumeko_test::complete_run(kToday);
    return run;
}

// The display files as they must be when the run stopped: the whole new
// set once it was put in place, the whole old set otherwise.
void expect_display_files(const ScratchDir& dir, bool in_place, const std::string& context) {
    const CompleteRun& expected = in_place ? new_run() : old_run();
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
        EXPECT_TRUE(dir.read(kDisplayNames[i]) == expected.files[i])
            << context << ": " << kDisplayNames[i] << " is not the whole " << (in_place ? "new" : "old") << " picture";
    }
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << context;
}

// Opens a FIFO for writing once the run has opened it for reading; -1 if it
// never does.
int open_fifo_writer(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + lumeko_test::kGenerousWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

void write_all(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// ---- a full disk -------------------------------------------------------

// A file-size limit makes a write fail the way a full disk does. It applies
// to each file on its own, so the run is held just before it announces the
// display file under test, when every earlier one is already written, and
// only then is the limit lowered, to each offset inside that file in turn.
// Wherever the disk fills, the whole old set stays.
// Under an emulator a run costs a hundred times what it does natively, so
// an emulated build cuts at every LUMEKO_FULL_DISK_STRIDE-th offset and at
// the last (tests/CMakeLists.txt picks 7: prime to the 80 and 81 bytes of
// the frame's rows, so from row to row the cuts fall in other columns).
#ifndef LUMEKO_FULL_DISK_STRIDE
#define LUMEKO_FULL_DISK_STRIDE 1
#endif

std::vector<std::size_t> full_disk_offsets(std::size_t size) {
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < size; offset += LUMEKO_FULL_DISK_STRIDE) offsets.push_back(offset);
    if (offsets.back() != size - 1) offsets.push_back(size - 1);
    return offsets;
}

// `disk_faults`: "" for this machine's disk, "no-unnamed" for one without
// unnamed files, where each temporary has a name while it is written.
void sweep_full_disk(std::size_t failing, const std::string& disk_faults) {
    const std::size_t size = new_run().files[failing].size();
    const std::string held_before = lumeko_test::console_before(new_run(), kCreatingLines[failing]);
    ScratchDir dir;
    const std::vector<std::size_t> offsets = full_disk_offsets(size);
    for (const std::size_t offset : offsets) {
        const std::string context = kDisplayNames[failing] + " cut at byte " + std::to_string(offset);
        lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
        RunOptions options;
        options.disk_faults = disk_faults;
        options.file_size_limit = 1LL << 40;  // none yet: lowered at the hold
        options.hold_after = held_before;
        options.at_hold = [&](int pid) {
            lumeko_test::wait_on_console(pid);
            const rlimit limit{offset, offset};
            ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &limit, nullptr), 0) << context;
        };
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        ASSERT_TRUE(result.held) << context << "\n" << result.out;
        EXPECT_EQ(result.status, 1) << context;
        EXPECT_EQ(result.out, held_before + kCreatingLines[failing] + kErrorLines) << context;
        expect_display_files(dir, false, context);
        EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun) << context;
        if (::testing::Test::HasFailure()) break;
    }
    std::cout << "[ figures  ] " << offsets.size() << " full-disk faults inside " << kDisplayNames[failing] << " of "
              << size << " bytes" << (disk_faults.empty() ? "" : ", " + disk_faults) << "\n";
}

std::string display_file_case(const ::testing::TestParamInfo<std::size_t>& param) {
    return std::string(lumeko::kDisplayFiles[param.param].extension);
}

const auto kEachDisplayFile = ::testing::Range<std::size_t>(0, lumeko::kDisplayFileCount);

class FullDisk : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FullDisk, AtEveryOffsetOfTheDisplayFile) { sweep_full_disk(GetParam(), ""); }

INSTANTIATE_TEST_SUITE_P(FaultInjection, FullDisk, kEachDisplayFile, display_file_case);

// Where the file system has no unnamed files, the temporaries are named
// from the start: a full disk must remove them too.
class FullDiskWithoutUnnamedFiles : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FullDiskWithoutUnnamedFiles, AtEveryOffsetOfTheDisplayFile) { sweep_full_disk(GetParam(), "no-unnamed"); }

INSTANTIATE_TEST_SUITE_P(FaultInjection, FullDiskWithoutUnnamedFiles, kEachDisplayFile, display_file_case);

// A disk that loses a write reports it at the sync (EIO from a failing
// disk, or a network share that went away). The set's three files are
// synced together once all are written, before any of them takes its name,
// so whichever sync fails, the run ends in the error trap after the last
// "Creating" line, with the whole old set in place and no temporary.
TEST(FaultInjection, LostWriteAtEachSyncKeepsTheOldSet) {
    for (const std::string disk : {"", "no-unnamed"}) {
        for (std::size_t failing = 0; failing < lumeko::kDisplayFileCount; ++failing) {
            const std::string context = kDisplayNames[failing] + "'s sync fails" + (disk.empty() ? "" : ", " + disk);
            ScratchDir dir;
            lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
            RunOptions options;
            options.disk_faults = disk + " sync=" + std::to_string(failing + 1);
            const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
            EXPECT_EQ(result.ending, lumeko_test::exited(1)) << context;
            EXPECT_EQ(result.out, lumeko_test::console_through(new_run(), kCreatingLines.back()) + kErrorLines)
                << context;
            EXPECT_EQ(result.err, "lumeko: " + kDisplayNames[failing] + ": Input/output error\n") << context;
            expect_display_files(dir, false, context);
            EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun) << context;
        }
    }
}

// Where the file system has no unnamed files, each temporary has a private
// name beside its target while it is written, and none once the run ends.
TEST(FaultInjection, WithoutUnnamedFilesTemporariesHaveNamesUntilTheSetIsInPlace) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
    RunOptions options;
    options.disk_faults = "no-unnamed";
    // Blocked on its console line for the last file: the others written.
    options.hold_after = lumeko_test::console_before(new_run(), kCreatingLines.back());
    std::vector<std::string> while_held;
    options.at_hold = [&](int pid) {
        lumeko_test::wait_on_console(pid);
        while_held = lumeko_test::stray_temporaries(dir);
    };
    const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
    ASSERT_TRUE(result.held);
    EXPECT_EQ(result.ending, lumeko_test::exited(0));
    EXPECT_EQ(while_held.size(), lumeko_test::kLastDisplay) << "the temporaries of the files before the last";
    expect_display_files(dir, true, "complete run without unnamed files");
}

// Without /proc a file that was looked at is opened again by its name: a
// link swapped in at that name between the two steps is never followed,
// for the tag file and for CONFIG.TAG. The oracle is the kernel's own
// record of every open of the link's target.
TEST(FaultInjection, LinkSwappedInBeforeTheOpenIsNeverFollowed) {
    {
        ScratchDir dir;
        lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
        RunOptions options;
        options.disk_faults = "no-proc";
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        EXPECT_EQ(result.ending, lumeko_test::exited(0)) << "opened by name without /proc: " << result.err;
        expect_display_files(dir, true, "without /proc");
    }
    for (const std::string& name : {kTagFile, std::string("CONFIG.TAG")}) {
        ScratchDir dir;
        lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
        dir.write("SECRET", "Not for callers\r\n");
        ASSERT_EQ(symlink("SECRET", dir.at(name + ".link").c_str()), 0);
        const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(opens, 0);
        ASSERT_GE(inotify_add_watch(opens, dir.at("SECRET").c_str(), IN_OPEN), 0);
        RunOptions options;
        options.disk_faults = "no-proc swap-link=" + name;
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        EXPECT_EQ(result.ending, lumeko_test::exited(1)) << name;
        EXPECT_EQ(result.err, "lumeko: " + name + ": Too many levels of symbolic links\n") << name;
        char events[4096];
        EXPECT_LT(read(opens, events, sizeof events), 0) << name << ": the link's target was opened";
        close(opens);
        struct stat swapped;
        ASSERT_EQ(lstat(dir.at(name).c_str(), &swapped), 0);
        EXPECT_TRUE(S_ISLNK(swapped.st_mode)) << name << ": the swap did not happen";
        expect_display_files(dir, false, name);
    }
}

// A plain file swapped in at the name is opened (nothing refuses that by
// itself) but found to be another file before a byte of it is read or
// written: the tag file, CONFIG.TAG, and a display file that the BBS
// account rewrites in place (root's, writable by all, in a sticky
// directory). The oracle is the kernel's record of every read and write.
TEST(FaultInjection, PlainFileSwappedInBeforeTheOpenIsRefused) {
    struct Case {
        std::string name;
        bool as_bbs_account;
    };
    // The case that needs root last.
    const std::vector<Case> cases = {{kTagFile, false}, {"CONFIG.TAG", false}, {kDisplayNames.front(), true}};
    const std::string planted = "Not for callers\r\n";
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
        RunOptions options;
        if (c.as_bbs_account) {
            if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
            ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
            for (const std::string& name : kDisplayNames) ASSERT_EQ(chmod(dir.at(name).c_str(), 0666), 0);
            options = lumeko_test::as_bbs_account();
        }
        dir.write(c.name + ".link", planted);
        ASSERT_EQ(chmod(dir.at(c.name + ".link").c_str(), 0666), 0);
        const int uses = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(uses, 0);
        ASSERT_GE(inotify_add_watch(uses, dir.at(c.name + ".link").c_str(), IN_ACCESS | IN_MODIFY), 0);
        options.disk_faults = "no-proc swap-link=" + c.name;
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        EXPECT_EQ(result.ending, lumeko_test::exited(1)) << c.name;
        EXPECT_EQ(result.err, "lumeko: " + c.name + ": changed while it was being opened\n") << c.name;
        char events[4096];
        EXPECT_LT(read(uses, events, sizeof events), 0) << c.name << ": the swapped-in file was read or written";
        close(uses);
        EXPECT_EQ(dir.read(c.name), planted) << c.name << ": the swap did not happen, or the file changed";
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
            if (kDisplayNames[i] == c.name) continue;
            EXPECT_TRUE(dir.read(kDisplayNames[i]) == old_run().files[i]) << c.name << ": " << kDisplayNames[i];
        }
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
    }
}

// Without random bytes the time of day seeds the draw, and a leap second
// is the last second of its minute: 23:59:60.xx draws as 23:59:59.xx.
TEST(FaultInjection, WithoutRandomBytesTheClockSeedsTheDraw) {
    struct Case {
        const char* clock;
        lumeko::TimeOfDay seeds_as;
    };
    const std::vector<Case> cases = {
        {"12:34:56.78", {12, 34, 56, 78}},
        {"23:59:60.37", {23, 59, 59, 37}},
        {"23:59:60.99", {23, 59, 59, 99}},
    };
    std::string taglines;
    for (int n = 1; n <= 4000; ++n) taglines += "Tagline " + std::to_string(n) + "\r\n";
    const auto drawn = [](const lumeko::TimeOfDay& time) {
        lumeko::RandomGenerator random;
        random.seed_random(time);
        return "Tagline " + std::to_string(random.draw_line_number(4000));
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir);
        dir.write(kTagFile, taglines);
        RunOptions options;
        options.clock_faults = std::string("no-random time=") + c.clock;
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        EXPECT_EQ(result.ending, lumeko_test::exited(0)) << c.clock << ": " << result.err;
        EXPECT_EQ(lumeko_test::choice_shown(result.out).tagline, drawn(c.seeds_as)) << c.clock;
    }
    // Else the leap second could pass unclamped.
    EXPECT_NE(drawn({23, 59, 59, 37}), drawn({23, 59, 60, 37}));
    EXPECT_NE(drawn({23, 59, 59, 99}), drawn({23, 59, 60, 99}));
}

// A limit in place from the start (ulimit -f 0 in the sysop's crontab): the
// program ignores SIGXFSZ, so the first write fails like a full disk.
TEST(FaultInjection, FileSizeLimitEndsInTheErrorTrap) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
    RunOptions options;
    options.file_size_limit = 0;
    const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
    EXPECT_EQ(result.status, 1) << "128 + 25 is a run killed by SIGXFSZ";
    EXPECT_EQ(result.out, lumeko_test::console_through(new_run(), kCreatingLines.front()) + kErrorLines);
    expect_display_files(dir, false, "a file-size limit of 0");
}

// ---- paths that lead nowhere ------------------------------------------

TEST(FaultInjection, UnusablePathsEndInTheErrorTrap) {
    struct Case {
        const char* name;
        std::string config;
        std::function<void(const ScratchDir&)> arrange;
        int failing;  // the display file that cannot be written; -1: none is begun
                      // (either way the whole old set stays)
    };
    auto nothing = [](const ScratchDir&) {};
    auto notes_file = [](const ScratchDir& dir) { dir.write("NOTES.TXT", "sysop notes\r\n"); };
    auto directory_at = [](const std::string& name) {
        return [name](const ScratchDir& dir) {
            ASSERT_EQ(unlink(dir.at(name).c_str()), 0);
            dir.make_dir(name);
            dir.write(name + "/KEEP.ME", "kept");
        };
    };
    const std::vector<Case> cases = {
        {"the ASCII file's directory is missing", config_with(ascii_display, "TEXT/TAGLINE.ASC"), nothing,
         ascii_display},
        {"the ANSI file's directory is missing", config_with(ansi_display, "TEXT\\TAGLINE.ANS"), nothing, ansi_display},
        {"the RIP path runs through a regular file", config_with(rip_display, "NOTES.TXT/TAGLINE.RIP"), notes_file,
         rip_display},
        {"the ASCII path runs through the tag file", config_with(ascii_display, "TAGS.TXT/TAGLINE.ASC"), nothing,
         ascii_display},
        {"the ASCII path is a directory", lumeko_test::kConfigTag, directory_at("TAGLINE.ASC"), ascii_display},
        {"the RIP path is a directory", lumeko_test::kConfigTag, directory_at("TAGLINE.RIP"), rip_display},
        {"the ANSI path is empty", config_with(ansi_display, ""), nothing, ansi_display},
        {"the tag file is a directory", lumeko_test::kConfigTag, directory_at(kTagFile), -1},
        {"the tag file is missing", lumeko_test::kConfigTag,
         [](const ScratchDir& dir) { ASSERT_EQ(unlink(dir.at(kTagFile).c_str()), 0); }, -1},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
        dir.write("CONFIG.TAG", c.config);
        c.arrange(dir);
        const std::size_t announced = c.failing < 0 ? 0 : static_cast<std::size_t>(c.failing);
        const std::string before_error = c.failing < 0
                                             ? lumeko_test::console_before(new_run(), "Choosing")
                                             : lumeko_test::console_through(new_run(), kCreatingLines[announced]);
        RunOptions options;
        // Held at the first error line, after the trap has closed every file:
        // only standard input, output and error may still be open.
        options.hold_after = before_error;
        std::vector<int> open_at_error;
        options.at_hold = [&](int pid) {
            lumeko_test::wait_on_console(pid);
            open_at_error = lumeko_test::open_descriptors(pid);
        };
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        EXPECT_TRUE(result.held) << c.name;
        EXPECT_EQ(open_at_error, (std::vector<int>{0, 1, 2})) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, before_error + kErrorLines) << c.name;
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
            struct stat st;
            ASSERT_EQ(lstat(dir.at(kDisplayNames[i]).c_str(), &st), 0) << c.name;
            if (S_ISDIR(st.st_mode)) {
                EXPECT_EQ(dir.listing(kDisplayNames[i]), std::vector<std::string>{"KEEP.ME"}) << c.name;
            } else {
                EXPECT_TRUE(dir.read(kDisplayNames[i]) == old_run().files[i]) << c.name << ": " << kDisplayNames[i];
            }
        }
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
    }
}

// ---- the tag file changes between its two passes ----------------------

const std::vector<std::string> kThreeTaglines = {"First tagline", "Second tagline", "Third tagline"};

std::string tag_file_of(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The number the run drew, from its console.
std::size_t selected_number(const std::string& console) {
    const std::string label = "Selected Tag Number ";
    std::size_t at = console.find(label);
    if (at == std::string::npos) return 0;
    return std::stoul(console.substr(at + label.size()));
}

// What the fetch pass must make of the tag file as it is by then: the chosen
// line read from the top of the file, or, when the file has no such line
// any more (or is gone), reading past its end: the error trap, with no
// display file touched.
void expect_fetch_of(const ScratchDir& dir, const RunResult& result, const std::vector<std::string>& lines_now,
                     const std::string& context) {
    const std::size_t chosen = selected_number(result.out);
    ASSERT_GE(chosen, 1u) << context << "\n" << result.out;
    ASSERT_LE(chosen, kThreeTaglines.size()) << context;
    const std::string fetching = "Please Wait.....Fetching Selected Tagline\r\n";
    const std::size_t fetch_at = result.out.find(fetching);
    ASSERT_NE(fetch_at, std::string::npos) << context << "\n" << result.out;
    const std::string after_fetch = result.out.substr(fetch_at + fetching.size());
    if (chosen <= lines_now.size()) {
        EXPECT_EQ(result.status, 0) << context;
        EXPECT_EQ(after_fetch.rfind("Tagline Is: " + lines_now[chosen - 1] + "\r\n", 0), 0u)
            << context << ", line " << chosen << "\n"
            << result.out;
        EXPECT_NE(dir.read(kDisplayNames[lumeko::ascii_display]).find(lines_now[chosen - 1]), std::string::npos)
            << context;
    } else {
        EXPECT_EQ(result.status, 1) << context << ", line " << chosen;
        EXPECT_EQ(after_fetch, kErrorLines) << context << ", line " << chosen;
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
            EXPECT_TRUE(dir.read(kDisplayNames[i]) == old_run().files[i]) << context << ": " << kDisplayNames[i];
    }
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << context;
}

TEST(FaultInjection, TagFileChangedBetweenCountAndFetch) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> change;
        std::vector<std::string> lines_now;
    };
    const std::string path = kTagFile;
    auto replace_with = [path](const std::string& bytes) {
        return [path, bytes](const ScratchDir& dir) {
            dir.write("NEW.TMP", bytes);
            ASSERT_EQ(rename(dir.at("NEW.TMP").c_str(), dir.at(path).c_str()), 0);
        };
    };
    auto cut_to = [path](off_t size) {
        return [path, size](const ScratchDir& dir) { ASSERT_EQ(truncate(dir.at(path).c_str(), size), 0); };
    };
    const std::vector<std::string> longer = {"Alpha", "Beta", "Gamma", "Delta"};
    const std::vector<Case> cases = {
        {"removed", [path](const ScratchDir& dir) { ASSERT_EQ(unlink(dir.at(path).c_str()), 0); }, {}},
        {"emptied in place", cut_to(0), {}},
        {"cut to its first line in place",
         cut_to(static_cast<off_t>(kThreeTaglines[0].size() + 2)),
         {kThreeTaglines[0]}},
        {"cut inside its second line",
         cut_to(static_cast<off_t>(kThreeTaglines[0].size() + 4)),
         {kThreeTaglines[0], kThreeTaglines[1].substr(0, 2)}},
        {"replaced by an empty file", replace_with(""), {}},
        {"replaced by one that starts with Ctrl-Z", replace_with("\x1a" + tag_file_of(kThreeTaglines)), {}},
        {"replaced by a directory",
         [path](const ScratchDir& dir) {
             ASSERT_EQ(unlink(dir.at(path).c_str()), 0);
             dir.make_dir(path);
         },
         {}},
        {"replaced by a longer file", replace_with(tag_file_of(longer)), longer},
        {"rewritten longer in place",
         [path, longer](const ScratchDir& dir) {
             int fd = open(dir.at(path).c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             write_all(fd, tag_file_of(longer) + "Epsilon\r\n");
             close(fd);
         },
         {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}},
    };
    const CompleteRun counted = lumeko_test::complete_run(tag_file_of(kThreeTaglines));
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::set_up_bbs_directory(dir, tag_file_of(kThreeTaglines), old_run());
        RunOptions options;
        // Held once the count is on the console, before the number is drawn.
        options.hold_after = lumeko_test::console_through(counted, "Possible Taglines\r\n");
        options.at_hold = [&](int pid) {
            lumeko_test::wait_on_console(pid);
            c.change(dir);
        };
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        ASSERT_TRUE(result.held) << c.name;
        expect_fetch_of(dir, result, c.lines_now, c.name);
    }
}

// A tag file that is a FIFO (a tagline feeder, say) gives its lines once:
// they are copied as they are counted, and the fetch pass reads the copy,
// never waiting for the feeder to open the FIFO again.
TEST(FaultInjection, FifoTagFileIsReadOnceForBothPasses) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, "", old_run());
    ASSERT_EQ(unlink(dir.at(kTagFile).c_str()), 0);
    ASSERT_EQ(mkfifo(dir.at(kTagFile).c_str(), 0644), 0);
    RunOptions options;
    options.while_running = [&](int) {
        int fd = open_fifo_writer(dir.at(kTagFile));
        ASSERT_GE(fd, 0);
        write_all(fd, tag_file_of(kThreeTaglines));
        close(fd);
    };
    // Only for failing: a run that opened the FIFO again would wait for ever.
    options.deadline_seconds = 600;
    const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
    expect_fetch_of(dir, result, kThreeTaglines, "a FIFO written once");
}

// ---- signals at every step --------------------------------------------

struct Signal {
    int number;
    int status;
};
const std::vector<Signal> kEndingSignals = {{SIGINT, 130}, {SIGTERM, 143}};

// The console a run ended by a signal leaves: what it had shown, then for a
// break "*Break*" on a line of its own, for the others nothing more.
std::string console_after_signal(const std::string& shown, int signal_number) {
    if (signal_number != SIGINT) return shown;
    const bool at_line_start = shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0;
    return shown + (at_line_start ? "" : "\r\n") + kBreakLine;
}

// Whether the run has put its set in place once it has shown this much:
// its console write after the last file's line comes only once all of
// them are there.
bool set_in_place_after(const std::string& shown) { return shown.find(kCreatingLines.back()) != std::string::npos; }

// Every point where one console write ends: after each line end, since a
// line goes out in one write, but the last (no write follows it to wait on).
std::vector<std::size_t> console_write_ends(const std::string& console) {
    std::vector<std::size_t> ends;
    for (std::size_t at = console.find("\r\n"); at != std::string::npos; at = console.find("\r\n", at + 2))
        if (at + 2 < console.size()) ends.push_back(at + 2);
    return ends;
}

// `disk_faults` as for the full disk above.
void signal_at_every_console_step(const std::string& disk_faults) {
    const std::string& console = new_run().console;
    int sent = 0;
    for (std::size_t shown_size : console_write_ends(console)) {
        const std::string shown = console.substr(0, shown_size);
        for (const Signal& s : kEndingSignals) {
            const std::string context = "signal " + std::to_string(s.number) + " after \"" + shown + "\"";
            ScratchDir dir;
            lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
            RunOptions options;
            options.disk_faults = disk_faults;
            options.hold_after = shown;
            options.at_hold = [&](int pid) {
                lumeko_test::wait_on_console(pid);
                lumeko_test::interrupt(pid, s.number);
                ++sent;
            };
            const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
            ASSERT_TRUE(result.held) << context;
            EXPECT_EQ(result.ending, lumeko_test::exited(s.status)) << context;
            EXPECT_EQ(result.out, console_after_signal(shown, s.number)) << context;
            expect_display_files(dir, set_in_place_after(shown), context);
        }
    }
    std::cout << "[ figures  ] " << sent << " signals at console steps"
              << (disk_faults.empty() ? "" : ", " + disk_faults) << "\n";
}

TEST(FaultInjection, SignalAtEveryConsoleStep) { signal_at_every_console_step(""); }

// Named temporaries, which a signal must not leave behind.
TEST(FaultInjection, SignalAtEveryConsoleStepWithoutUnnamedFiles) { signal_at_every_console_step("no-unnamed"); }

// Every signal that ends a run, at one hold point in each of its phases:
// each ends it through the same clean-up, with 128 + its number as the exit
// status (plain output has no colour to reset: it must end as shown).
TEST(FaultInjection, EveryEndingSignalInEachPhase) {
    const std::vector<int> signals = lumeko_test::noted_signals();
    std::vector<std::string> held_after = {
        "Lumeko For RemoteAccess 2.x\r\n",  // before CONFIG.TAG is read
        "Possible Taglines\r\n",            // counted
        "Fetching Selected Tagline\r\n",    // before the fetch
    };
    held_after.insert(held_after.end(), kCreatingLines.begin(), kCreatingLines.end());
    held_after.push_back("Thanks For Using Lumeko\r\n");  // every file in place
    for (const std::string& phase : held_after) {
        const std::string shown = lumeko_test::console_through(new_run(), phase);
        for (int number : signals) {
            const std::string context = "signal " + std::to_string(number) + " after \"" + shown + "\"";
            ScratchDir dir;
            lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
            RunOptions options;
            options.hold_after = shown;
            options.at_hold = [&](int pid) {
                lumeko_test::wait_on_console(pid);
                lumeko_test::interrupt(pid, number);
            };
            const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
            ASSERT_TRUE(result.held) << context;
            EXPECT_EQ(result.ending, lumeko_test::exited(128 + number)) << context;
            EXPECT_EQ(result.out, console_after_signal(shown, number)) << context;
            expect_display_files(dir, set_in_place_after(shown), context);
        }
    }
}

// A real fault of the run itself ends it at once, by the signal's default
// action: after a bad address nothing of the run is trusted to clean up.
// (The same signals sent by another process are noted, as above.)
TEST(FaultInjection, ARealFaultEndsTheRunAtOnce) {
    struct Case {
        const char* kind;  // of crash, on the faulty disk
        int signal_number;
    };
#ifdef __aarch64__
    constexpr int kTrapSignal = SIGTRAP;
#else
    constexpr int kTrapSignal = SIGILL;
#endif
    const std::vector<Case> cases = {{"segv", SIGSEGV}, {"bus", SIGBUS}, {"trap", kTrapSignal}};
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
        RunOptions options;
        options.disk_faults = std::string("crash=") + c.kind;
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        EXPECT_EQ(result.ending, lumeko_test::killed(c.signal_number)) << c.kind << ": " << result.err;
    }
}

// A signal that comes with each sync of the run: the display files are
// synced once all are written, before any of them goes into place, and
// their directory once after all of them are. With the sync of one of the
// files the run ends with the whole old set; with the last, once the set
// is in place, with the whole new one.
TEST(FaultInjection, SignalWithEachSyncOfTheSet) {
    const std::string strace = lumeko_test::strace_path();
    if (strace.empty()) GTEST_SKIP() << "needs strace, natively";
    constexpr std::size_t directory_sync = lumeko::kDisplayFileCount + 1;
    for (std::size_t nth = 1; nth <= directory_sync; ++nth) {
        for (int number : lumeko_test::signals_always_noted()) {
            const std::string context = std::string(strsignal(number)) + " with sync " + std::to_string(nth);
            ScratchDir dir;
            lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
            RunOptions options;
            options.run_under = lumeko_test::under_strace(strace, "fsync",
                                                          "signal=" + std::to_string(number) +
                                                              ":when=" + std::to_string(nth));
            const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
            EXPECT_EQ(result.ending, lumeko_test::exited(128 + number)) << context << ": " << result.err;
            expect_display_files(dir, nth == directory_sync, context);
            EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun) << context;
        }
    }
}

// A signal that comes with each link that names a finished temporary and
// with each rename that puts one into place: once the first file is in,
// the rest go in whatever comes, and only then does the run end, with
// 128 + the signal's number and the whole new set. Where an unnamed file
// cannot be named (a run that is not root, without /proc, before Linux
// 6.10) each is copied to a named temporary during the install, through
// the very calls a noted signal ends a run in.
TEST(FaultInjection, SignalWithEachRenameAndLinkOfTheSet) {
    const std::string strace = lumeko_test::strace_path();
    if (strace.empty()) GTEST_SKIP() << "needs strace, natively";
    struct Case {
        std::string disk;
        std::string call;
    };
    const std::vector<Case> cases = {{"", "linkat"}, {"", "renameat2"}, {"no-link", "renameat2"}};
    for (const Case& c : cases) {
        for (std::size_t nth = 1; nth <= lumeko::kDisplayFileCount; ++nth) {
            for (const Signal& s : kEndingSignals) {
                const std::string context = std::string(strsignal(s.number)) + " with " + c.call + " " +
                                            std::to_string(nth) + (c.disk.empty() ? "" : ", " + c.disk);
                ScratchDir dir;
                lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
                RunOptions options;
                options.disk_faults = c.disk;
                options.run_under = lumeko_test::under_strace(strace, c.call,
                                                              "signal=" + std::to_string(s.number) +
                                                                  ":when=" + std::to_string(nth));
                const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
                EXPECT_EQ(result.ending, lumeko_test::exited(s.status)) << context << ": " << result.err;
                expect_display_files(dir, true, context);
                EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun) << context;
            }
        }
    }
}

// The program blocked in a read or an open that only a signal cuts short: a
// tag file that is a FIFO nobody has opened yet. (A display path that is a
// FIFO is refused without waiting: see the display-path table.)
TEST(FaultInjection, SignalWhileBlockedOnAFifo) {
    struct Case {
        const char* name;
        std::string fifo;        // the path made a FIFO
        std::string held_after;  // the run waits on the FIFO right after this
        long blocked_in;         // the system call a signal must cut short (in a read, a
                                 // writer has opened the FIFO and gives part of the file)
    };
    const std::vector<Case> cases = {
        {"counting, waiting for the rest of the tag file", kTagFile, lumeko_test::console_before(new_run(), "Choosing"),
         SYS_read},
        {"opening, waiting for the feeder to open the tag file", kTagFile,
         lumeko_test::console_before(new_run(), "Choosing"), SYS_openat},
    };
    for (const Case& c : cases) {
        for (const Signal& s : {Signal{SIGINT, 130}, Signal{SIGTERM, 143}, Signal{SIGHUP, 129}}) {
            const std::string context = std::string(c.name) + ", signal " + std::to_string(s.number);
            ScratchDir dir;
            lumeko_test::set_up_bbs_directory(dir, kToday, old_run());
            ASSERT_EQ(unlink(dir.at(c.fifo).c_str()), 0);
            ASSERT_EQ(mkfifo(dir.at(c.fifo).c_str(), 0644), 0);
            int writer = -1;
            RunOptions options;
            if (c.fifo == kTagFile && c.blocked_in == SYS_read) {
                options.while_running = [&](int) {
                    writer = open_fifo_writer(dir.at(kTagFile));
                    ASSERT_GE(writer, 0) << context;
                    write_all(writer, kToday);  // and keeps the FIFO open, so the run waits for more
                };
            }
            options.hold_after = c.held_after;
            options.at_hold = [&](int pid) {
                // Only once it sleeps there: a signal that came just before
                // the call would wait for the next console line instead.
                ASSERT_TRUE(lumeko_test::wait_until_blocked(pid, c.blocked_in)) << context;
                lumeko_test::interrupt(pid, s.number);
            };
            const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
            if (writer >= 0) close(writer);
            ASSERT_TRUE(result.held) << context;
            EXPECT_EQ(result.ending, lumeko_test::exited(s.status)) << context;
            EXPECT_EQ(result.out, console_after_signal(c.held_after, s.number)) << context;
            for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
                if (kDisplayNames[i] == c.fifo) continue;
                EXPECT_TRUE(dir.read(kDisplayNames[i]) == old_run().files[i]) << context << ": " << kDisplayNames[i];
            }
            EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << context;
        }
    }
}

// ---- kill -9 -------------------------------------------------------------

// SIGKILL cannot be caught: nothing is cleaned up, and a temporary file may
// stay behind, or, killed while its set goes into place, an old display
// file swapped aside under a temporary's name for each file already in.
// The display files themselves must still be whole, old or new, since each
// one only ever changes by a rename; and the next run removes what the
// killed one left, so at any moment there are only the temporaries of the
// run killed last, one for each display file at most, and none after a run
// that finished.
TEST(FaultInjection, KillAtRandomMomentsLeavesEveryDisplayFileWhole) {
    constexpr int kRuns = 300;
    const CompleteRun* versions[2] = {&old_run(), &new_run()};
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kYesterday, old_run());
    dir.write("A.TXT", kYesterday);
    dir.write("B.TXT", kToday);

    // How long a whole run takes here, so the kills spread over all of it.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lumeko_test::run_lumeko(dir, {i % 2 ? "B.TXT" : "A.TXT"}).status, 0);
    const auto whole_run = (std::chrono::steady_clock::now() - started) / 5;

    std::mt19937 random(20240229);
    const long long whole_run_us = std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count();
    std::uniform_int_distribution<long long> moment(0, whole_run_us * 6 / 5);
    int killed_before_files = 0, killed_among_files = 0, finished = 0, temporaries_left = 0;
    std::vector<std::string> left_before;
    for (int run = 0; run < kRuns; ++run) {
        RunOptions options;
        const auto delay = std::chrono::microseconds(moment(random));
        int killed_pid = -1;
        options.while_running = [&](int pid) {
            killed_pid = pid;
            std::this_thread::sleep_for(delay);
            kill(pid, SIGKILL);
        };
        const RunResult result = lumeko_test::run_lumeko(dir, {run % 2 ? "B.TXT" : "A.TXT"}, options);
        if (result.status == 0) ++finished;
        else if (result.out.find(kCreatingLines.front()) == std::string::npos) ++killed_before_files;
        else ++killed_among_files;
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
            const std::string bytes = dir.read(kDisplayNames[i]);
            EXPECT_TRUE(bytes == versions[0]->files[i] || bytes == versions[1]->files[i])
                << "run " << run << ": " << kDisplayNames[i] << " is damaged";
        }
        // The killed run's own, or, where it was killed before it locked
        // the directory, the one the run before it left.
        const std::vector<std::string> left = lumeko_test::stray_temporaries(dir);
        EXPECT_LE(left.size(), lumeko::kDisplayFileCount) << "run " << run;
        if (result.status == 0) {
            EXPECT_TRUE(left.empty()) << "run " << run;
        }
        for (const std::string& name : left)
            EXPECT_TRUE(name.rfind(".lumeko-" + std::to_string(killed_pid) + "-", 0) == 0 ||
                        std::find(left_before.begin(), left_before.end(), name) != left_before.end())
                << "run " << run << ": " << name << " is neither the killed run's nor one there before";
        if (!left.empty() && left != left_before) ++temporaries_left;
        left_before = left;
        EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun + 2 + left.size()) << "run " << run;
        if (HasFailure()) break;
    }
    EXPECT_EQ(lumeko_test::run_lumeko(dir, {"A.TXT"}).status, 0);
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << "after a run that finished";
    std::cout << "[ figures  ] " << kRuns << " runs sent SIGKILL: " << killed_before_files
              << " before the display files, " << killed_among_files << " while writing them, " << finished
              << " had finished; " << temporaries_left << " left temporary files for the next run to remove\n";
}

}  // namespace
