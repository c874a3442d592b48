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
