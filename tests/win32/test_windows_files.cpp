// SPDX-License-Identifier: MIT
// Display files on Windows: a BBS node that holds one open while the run
// replaces it, and DOS device names written in place.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"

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

TEST(WindowsReplace, ANodeHoldingOnPastTheLimitIsTheErrorTrap) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
    dir.write(lumeko_test::kTagFile, kTagline);
    HANDLE node = hold_open(dir.at("TAGLINE.ANS"));
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
    CloseHandle(node);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find(lumeko_test::kErrorLines), std::string::npos) << result.out;
    EXPECT_NE(dir.read("TAGLINE.ASC").find("point of no return"), std::string::npos) << "the file before it";
    EXPECT_EQ(dir.read("TAGLINE.ANS"), "old picture");
    EXPECT_EQ(dir.read("TAGLINE.RIP"), "old picture") << "no file after the trap";
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{});
}

// A DOS device is written in place: no temporary, no file of that name.
TEST(WindowsDevices, NulIsWrittenInPlaceWhateverTheSpelling) {
    for (const std::string device : {"NUL", "nul", "NUL.ASC", "Nul.txt", "SUB\\NUL"}) {
        ScratchDir dir;
        dir.make_dir("SUB");
        lumeko_test::write_bbs_directory(dir, {}, device + "\r\nTAGLINE.ANS\r\n" + device + "\r\n");
        dir.write(lumeko_test::kTagFile, kTagline);
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
        EXPECT_EQ(result.status, 0) << device << ": " << result.out;
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{"CONFIG.TAG", "SUB", "TAGLINE.ANS", "TAGS.TXT"}))
            << device;
        EXPECT_EQ(dir.listing("SUB"), std::vector<std::string>{}) << device;
    }
}

}  // namespace
