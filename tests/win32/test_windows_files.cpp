// SPDX-License-Identifier: MIT
// Display files on Windows: a BBS node that holds one open while the run
// replaces it, two runs at once, DOS device names written in place, and the
// temporaries of runs killed before their install.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_path.h"
#include "platform/directory_locks.h"
#include "support/bbs_directory.h"
#include "support/scratch.h"
#include "support/starting_line.h"

namespace {

using lumeko_test::ScratchDir;

const std::string kTagline = "Zone 1, net 234, node 5, point of no return.\r\n";

// A node showing the display file: open to read, sharing neither writing
// nor deleting, as a door or a BBS that opens it the plain way does.
HANDLE hold_open(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(WindowsReplace, WaitsForANodeThatLetsGoWithinTheLimit) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
    dir.write(lumeko_test::kTagFile, kTagline);
    HANDLE node = hold_open(dir.at("TAGLINE.ANS"));
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    std::thread release([node] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        CloseHandle(node);
    });
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
    release.join();
    EXPECT_EQ(result.status, 0) << result.out;
    for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_NE(dir.read(name), "old picture") << name;
    EXPECT_NE(dir.read("TAGLINE.ANS").find("point of no return"), std::string::npos);
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{});
}

// A node that holds one of the set open for longer than the renames wait
// (ten seconds for the whole set): the error trap. The renames before it
// stand, and the line on standard error names those files as new.
TEST(WindowsReplace, ANodeHoldingOnPastTheLimitIsTheErrorTrap) {
    struct Case {
        std::size_t held;  // the display file the node holds open
        std::string new_already;
    };
    for (const Case& c : {Case{0, ""}, Case{2, " (new already: TAGLINE.ASC, TAGLINE.ANS)"}}) {
        const std::string& name = lumeko_test::kDisplayNames[c.held];
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
        dir.write(lumeko_test::kTagFile, kTagline);
        HANDLE node = hold_open(dir.at(name));
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
        CloseHandle(node);
        EXPECT_EQ(result.status, 1) << name << ": " << result.out;
        EXPECT_NE(result.out.find(lumeko_test::kErrorLines), std::string::npos) << name << ": " << result.out;
        const std::string line = result.err.substr(0, result.err.find_first_of("\r\n"));
        EXPECT_EQ(line.rfind("lumeko: " + name + ": ", 0), 0u) << result.err;
        EXPECT_TRUE(line.size() > c.new_already.size() &&
                    line.compare(line.size() - c.new_already.size(), c.new_already.size(), c.new_already) == 0)
            << result.err;
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
            const bool renamed = i < c.held;
            EXPECT_EQ(dir.read(lumeko_test::kDisplayNames[i]).find("point of no return") != std::string::npos, renamed)
                << name << " held: " << lumeko_test::kDisplayNames[i];
        }
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << name;
    }
}

// What a file's path names, by the file it opens: Wine and Windows may
// spell one directory in more ways than one.
bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const std::string paths[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        HANDLE file = CreateFileA(paths[i].c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const BOOL got = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (!got) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// A read-only display file is refused before anything is written, and the
// line gives the command that clears the attribute, on the file's own path.
TEST(WindowsReplace, AReadOnlyFileIsRefusedWithTheAttribCommand) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
    dir.write(lumeko_test::kTagFile, kTagline);
    ASSERT_TRUE(SetFileAttributesA(dir.at("TAGLINE.ANS").c_str(), FILE_ATTRIBUTE_READONLY));
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
    EXPECT_EQ(result.status, 1) << result.out;
    const std::string start = "lumeko: TAGLINE.ANS: ";
    const std::string command = " (it is read-only: attrib -r \"";
    const std::size_t at = result.err.find(command);
    ASSERT_EQ(result.err.rfind(start, 0), 0u) << result.err;
    ASSERT_NE(at, std::string::npos) << result.err;
    const std::size_t quoted = at + command.size();
    const std::size_t end = result.err.find("\")", quoted);
    ASSERT_NE(end, std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(end), "\")\r\n") << result.err;
    EXPECT_TRUE(same_file(result.err.substr(quoted, end - quoted), dir.at("TAGLINE.ANS"))) << result.err;
    for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "old picture") << name;
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{});
}

// A display directory another process holds: the console names it once,
// however long the run waits, and the run goes on without it at the limit.
TEST(WindowsSets, ADirectoryHeldIsShownOnceOnTheConsole) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
    dir.write(lumeko_test::kTagFile, kTagline);
    const lumeko::platform::Location where = lumeko::resolve_path(dir.path() + "\\TAGLINE.ASC",
                                                                  lumeko::FinalLink::kept);
    const lumeko::platform::FileHandle lock = lumeko::platform::open_to_lock(where.directory);
    ASSERT_NE(lock, lumeko::platform::kNoFile);
    ASSERT_EQ(lumeko::platform::try_lock(lock), lumeko::platform::LockTry::held);
    lumeko_test::RunOptions options;
    options.short_lock_wait = true;
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
    lumeko::platform::let_lock_go(lock);
    EXPECT_EQ(result.status, 0) << result.out;
    // The working directory, as the run names it, broken at the 80th
    // column as the console breaks a long line.
    const std::string shown = lumeko_test::kCreatingLines.front() + lumeko_test::waiting_line(dir.path());
    const std::size_t at = result.out.find(shown);
    EXPECT_NE(at, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Waiting for the lock", at + shown.size()), std::string::npos)
        << "shown once: " << result.out;
    EXPECT_NE(result.err.find("another process has held the display directory for " +
                              std::to_string(LUMEKO_SHORT_LOCK_SECONDS) + " s; going on without it"),
              std::string::npos)
        << result.err;
    for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_NE(dir.read(name), "old picture") << name;
}

// Two nodes start a run at the same moment: the set the callers read after
// both is one run's, each file whole. Each run's process is made first and
// held, so that the two set off together, not a process start apart.
TEST(WindowsSets, TwoRunsAtOnceKeepTheSetTogether) {
    const std::array<std::string, 2> taglines = {kTagline, "Two nodes, one tagline of the day\r\n"};
    const std::array<lumeko_test::CompleteRun, 2> complete = {lumeko_test::complete_run(taglines[0]),
                                                              lumeko_test::complete_run(taglines[1])};
    for (int round = 0; round < 20; ++round) {
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
        dir.write("A.TXT", taglines[0]);
        dir.write("B.TXT", taglines[1]);
        lumeko_test::StartingLine start(2);
        lumeko_test::RunOptions options;
        options.before_going = [&] {
            EXPECT_TRUE(start.arrive()) << "round " << round << ": the other run never got made";
        };
        std::array<lumeko_test::RunResult, 2> results;
        std::array<std::thread, 2> runs;
        for (std::size_t v = 0; v < 2; ++v)
            runs[v] = std::thread(
                [&, v] { results[v] = lumeko_test::run_lumeko(dir, {v ? "B.TXT" : "A.TXT"}, options); });
        for (std::thread& run : runs) run.join();
        for (std::size_t v = 0; v < 2; ++v) {
            EXPECT_EQ(results[v].status, 0) << "round " << round << ": " << results[v].err;
            EXPECT_EQ(results[v].err, "") << "round " << round;
        }
        lumeko_test::EachDisplay<int> shown{};
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
            const std::string bytes = dir.read(lumeko_test::kDisplayNames[i]);
            shown[i] = bytes == complete[0].files[i] ? 0 : bytes == complete[1].files[i] ? 1 : -1;
            EXPECT_GE(shown[i], 0) << "round " << round << ": " << lumeko_test::kDisplayNames[i] << " is damaged";
        }
        EXPECT_TRUE(lumeko_test::from_one_run(shown))
            << "round " << round << ": a mixed set: " << lumeko_test::runs_shown(shown);
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << "round " << round;
        if (HasFailure()) return;
    }
}

// A DOS device is written in place: no temporary, no file of that name.
TEST(WindowsDevices, NulIsWrittenInPlaceWhateverTheSpelling) {
    for (const std::string device : {"NUL", "nul", "NUL.ASC", "Nul.txt", "SUB\\NUL"}) {
        ScratchDir dir;
        dir.make_dir("SUB");
        // The first and the last display path.
        const lumeko_test::PathsGiven devices = {{0, device}, {lumeko_test::kLastDisplay, device}};
        lumeko_test::write_bbs_directory(dir, {}, lumeko_test::config_with(devices));
        dir.write(lumeko_test::kTagFile, kTagline);
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
        EXPECT_EQ(result.status, 0) << device << ": " << result.out;
        std::vector<std::string> listing = lumeko_test::names_but(devices);
        listing.insert(listing.end(), {"CONFIG.TAG", "SUB", "TAGS.TXT"});
        std::sort(listing.begin(), listing.end());
        EXPECT_EQ(dir.listing(), listing) << device;
        EXPECT_EQ(dir.listing("SUB"), std::vector<std::string>{}) << device;
    }
}

// The moment this process was created, as the program writes it in its
// temporaries' names.
std::string created_digits() {
    FILETIME created{}, exited{}, kernel{}, user{};
    EXPECT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08lx%08lx", static_cast<unsigned long>(created.dwHighDateTime),
                  static_cast<unsigned long>(created.dwLowDateTime));
    return digits;
}

// The next run removes what a run gone left, and only that: a process that
// lives keeps its temporary, one whose id another process has since taken
// does not, and a second name of a file, a directory or another name stays.
TEST(WindowsStaleTemporaries, OnlyThoseOfRunsGoneAreRemoved) {
    const std::string living = std::to_string(GetCurrentProcessId());
    struct Case {
        const char* what;
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"of an id no process has", ".lumeko-4294967280-" + created_digits() + "-1f-0.tmp", true},
        {"of an id another process has taken", ".lumeko-" + living + "-0000000000000001-2f-0.tmp", true},
        {"of a run that lives", ".lumeko-" + living + "-" + created_digits() + "-3f-0.tmp", false},
        {"with a second name", ".lumeko-4294967280-" + created_digits() + "-4f-0.tmp", false},
        {"a directory", ".lumeko-4294967280-" + created_digits() + "-5f-0.tmp", false},
        {"another name", ".lumeko-4294967280-6f-0.tmp", false},
    };
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir);
    dir.write(lumeko_test::kTagFile, kTagline);
    for (const Case& c : cases) {
        if (c.what == std::string("a directory")) {
            dir.make_dir(c.name);
        } else if (c.what == std::string("with a second name")) {
            dir.write("SECOND.NAM", "one file, two names");
            ASSERT_TRUE(CreateHardLinkA(dir.at(c.name).c_str(), dir.at("SECOND.NAM").c_str(), nullptr));
        } else {
            dir.write(c.name, "half a picture");
        }
    }
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
    EXPECT_EQ(result.status, 0) << result.err;
    for (const Case& c : cases) EXPECT_EQ(!dir.exists(c.name), c.removed) << c.what;
    EXPECT_EQ(dir.read("SECOND.NAM"), "one file, two names");
}

}  // namespace
