// Runs of the built program that end before a tagline is chosen: a bad
// CONFIG.TAG, and signals while it is blocked. Each must say so on the
// console, end with the right exit status and touch no display file.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"

using lumeko_test::RunOptions;
using lumeko_test::ScratchDir;

namespace {

const std::string kBanner = "Lumeko For RemoteAccess 2.x\r\n";
const std::string kDefaultNotice = "No TagFile Name Specified, Using Default LUMEKO.DEF\r\n";
const std::string kErrorLines =
    "Error opening file, make sure that all files you are trying to use\r\n"
    "Exist! :------)\r\n";

TEST(ProgramRun, MissingConfigurationIsTheErrorTrap) {
    ScratchDir dir;
    dir.write("lumeko.def", "A tagline\r\n");
    auto result = lumeko_test::run_lumeko(dir, {});
    EXPECT_EQ(result.out, kBanner + kDefaultNotice + kErrorLines);
    EXPECT_EQ(result.status, 1);

    result = lumeko_test::run_lumeko(dir, {"  lumeko.def"});
    EXPECT_EQ(result.out, kBanner + kErrorLines) << "no default notice when a tag file is named";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"lumeko.def"}));
}

TEST(ProgramRun, UnusableConfigurationTouchesNoDisplayFile) {
    struct Case {
        const char* name;
        std::string config;  // empty: CONFIG.TAG is a directory
    };
    const std::vector<Case> cases = {
        {"two fields only", "A.ASC\r\nB.ANS\r\n"},
        {"LF-only line ends", "A.ASC\nB.ANS\nC.RIP\n"},
        {"empty file", "\x1a"},
        {"a field too long", "A.ASC\r\n" + std::string(40000, 'x') + "\r\nC.RIP\r\n"},
        {"a directory", ""},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("lumeko.def", "A tagline\r\n");
        for (const char* name : {"A.ASC", "B.ANS", "C.RIP"}) dir.write(name, "old");
        if (c.config.empty()) dir.make_dir("CONFIG.TAG");
        else dir.write("CONFIG.TAG", c.config);

        auto result = lumeko_test::run_lumeko(dir, {});
        EXPECT_EQ(result.out, kBanner + kDefaultNotice + kErrorLines) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        for (const char* name : {"A.ASC", "B.ANS", "C.RIP"}) EXPECT_EQ(dir.read(name), "old") << c.name;
        EXPECT_EQ(dir.listing().size(), 5u) << c.name;
    }
}

// CONFIG.TAG as a FIFO nobody writes to: opening it blocks, as a read from
// a slow device does, and a signal must still end the run at once.
TEST(ProgramRun, SignalsWhileBlocked) {
    struct Case {
        int signal_number;
        int status;
        std::string tail;  // what follows the banner and the default notice
    };
    const std::vector<Case> cases = {
        {SIGINT, 130, "*Break*\r\n"},
        {SIGTERM, 143, ""},
        {SIGHUP, 129, ""},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(mkfifo(dir.at("CONFIG.TAG").c_str(), 0644), 0);
        RunOptions options;
        options.while_running = [&](int pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(pid, c.signal_number);
        };
        auto result = lumeko_test::run_lumeko(dir, {}, options);
        EXPECT_EQ(result.status, c.status) << c.signal_number;
        EXPECT_EQ(result.out, kBanner + kDefaultNotice + c.tail) << c.signal_number;
    }
}

}  // namespace
