// SPDX-License-Identifier: MIT
// Runs of the built program that end before a tagline is chosen: a bad
// CONFIG.TAG, and signals while it is blocked. Each must say so on the
// console, end with the right exit status and touch no display file.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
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

// Runs the built program on a CONFIG.TAG that is missing, unusable or blocks when opened, and
// checks console text, exit status and what is left in the directory. The expected console text is
// put together from these constants in the order the program prints them. Most tests go through
// run_lumeko; the last one forks its own child on a pseudo-terminal, because it has to read the
// screen and press a key while the run goes on.
const std::string kBanner = "Lumeko For RemoteAccess 2.x\r\n";
// Printed before CONFIG.TAG is opened, and only when the command line names no tag file.
const std::string kDefaultNotice = "No TagFile Name Specified, Using Default LUMEKO.DEF\r\n";
const std::string kErrorLines =
    "Error opening file, make sure that all files you are trying to use\r\n"
    "Exist! :------)\r\n";

TEST(ProgramRun, MissingConfigurationIsTheErrorTrap) {
    ScratchDir dir;
    dir.write("lumeko.def", "A tagline\r\n");
    auto result = lumeko_test::run_lumeko(dir, {});
    EXPECT_EQ(result.out, kBanner + kDefaultNotice + kErrorLines);
    EXPECT_EQ(result.err, "lumeko: CONFIG.TAG: No such file or directory (looked in " + dir.path() + ")\n");
    EXPECT_EQ(result.status, 1);

    // CONFIG.TAG is still missing, so the run fails as before and only the default notice may drop
    // out.
    result = lumeko_test::run_lumeko(dir, {"  lumeko.def"});
    EXPECT_EQ(result.out, kBanner + kErrorLines) << "no default notice when a tag file is named";
    EXPECT_EQ(result.status, 1);
    // Checked after both runs: neither may leave a display file or a temporary file behind.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"lumeko.def"}));
}

TEST(ProgramRun, UnusableConfigurationTouchesNoDisplayFile) {
    struct Case {
        const char* name;
        std::string config;  // empty: CONFIG.TAG is a directory
        std::string err;     // what standard error says of it
    };
    // The "empty file" case holds a lone Ctrl-Z, which ends the text before any path, because an
    // empty string here asks for a directory. The 40000 NULs are a string of that size, not an
    // empty one, so they do reach the file. Both 40000-byte lines are past the longest line
    // allowed, 32766 bytes.
    const std::vector<Case> cases = {
        {"two fields only", "A.ASC\r\nB.ANS\r\n", "lumeko: CONFIG.TAG: ends before the third display path\n"},
        {"two fields, LF ended", "A.ASC\nB.ANS\n", "lumeko: CONFIG.TAG: ends before the third display path\n"},
        {"a byte-order mark alone", "\xEF\xBB\xBF", "lumeko: CONFIG.TAG: ends before the first display path\n"},
        {"empty file", "\x1a", "lumeko: CONFIG.TAG: ends before the first display path\n"},
        {"a field too long", "A.ASC\r\n" + std::string(40000, 'x') + "\r\nC.RIP\r\n",
         "lumeko: CONFIG.TAG: line 2 is 32767 bytes or longer\n"},
        {"endless NULs", std::string(40000, '\0'), "lumeko: CONFIG.TAG: line 1 is 32767 bytes or longer\n"},
        {"a directory", "", "lumeko: CONFIG.TAG: Is a directory\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("lumeko.def", "A tagline\r\n");
        // Known old contents show a display file that was emptied or rewritten, which a check that
        // it exists would miss.
        for (const char* name : {"A.ASC", "B.ANS", "C.RIP"}) dir.write(name, "old");
        if (c.config.empty()) dir.make_dir("CONFIG.TAG");
        else dir.write("CONFIG.TAG", c.config);

        auto result = lumeko_test::run_lumeko(dir, {});
        EXPECT_EQ(result.out, kBanner + kDefaultNotice + kErrorLines) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        for (const char* name : {"A.ASC", "B.ANS", "C.RIP"}) EXPECT_EQ(dir.read(name), "old") << c.name;
        // Five entries are lumeko.def, CONFIG.TAG and the three display files; a sixth would be
        // something the run left behind.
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
    // The status is 128 plus the signal number, as shells report it: SIGINT is 2, so 130; SIGTERM
    // 15, so 143; SIGHUP 1, so 129. Only SIGINT prints a line of its own.
    const std::vector<Case> cases = {
        {SIGINT, 130, "*Break*\r\n"},
        {SIGTERM, 143, ""},
        {SIGHUP, 129, ""},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(mkfifo(dir.at("CONFIG.TAG").c_str(), 0644), 0);
        RunOptions options;
        // The signal waits until the run is seen inside openat. Sent earlier, it could arrive
        // before the banner is out, and the output would vary from run to run.
        options.while_running = [&](int pid) {
            EXPECT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_openat)) << "never seen opening CONFIG.TAG";
            kill(pid, c.signal_number);
        };
        auto result = lumeko_test::run_lumeko(dir, {}, options);
        EXPECT_EQ(result.ending, lumeko_test::exited(c.status)) << c.signal_number;
        EXPECT_EQ(result.out, kBanner + kDefaultNotice + c.tail) << c.signal_number;
    }
}

}  // namespace

// At a real terminal a break also asks for a key before the run ends, and
// the terminal gets its colours back.
TEST(ProgramRun, BreakAtATerminalWaitsForAKey) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.at("CONFIG.TAG").c_str(), 0644), 0);
    // Raw mode leaves output processing off, so CR LF reaches the master unchanged. Signals, line
    // input and echo are then turned back on, as at a user's terminal, so the program itself has
    // to switch off line input and echo for its key.
    termios settings{};
    cfmakeraw(&settings);
    settings.c_lflag |= ISIG | ICANON | ECHO;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VMIN] = 1;
    // argv points into these strings, so they must stay unchanged until execv.
    std::vector<std::string> words = lumeko_test::program_command({});
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, &settings, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // _exit leaves out the exit handlers and stdio buffers copied from the test process; 127
        // is the shell's status for a command that could not be run.
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string screen;
    // Searches all the output so far, so text split between two reads is still found. It also
    // returns at the deadline or when the read fails, as it does once the terminal's other side is
    // closed, so the caller has to check the screen itself.
    auto read_until = [&](const std::string& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + lumeko_test::kGenerousWait;
        while (screen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{master, POLLIN, 0};
            // The 100 ms limit brings the loop back to its deadline even when nothing is printed.
            if (poll(&ready, 1, 100) <= 0) continue;
            char chunk[512];
            ssize_t got = read(master, chunk, sizeof chunk);
            if (got <= 0) return;
            screen.append(chunk, static_cast<std::size_t>(got));
        }
    };
    read_until("LUMEKO.DEF\r\n");
    EXPECT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_openat)) << "never seen opening CONFIG.TAG";
    kill(pid, SIGINT);
    read_until("Hit any key to return to system");
    ASSERT_NE(screen.find("*Break*\r\nHit any key to return to system"), std::string::npos) << screen;
    // No line end follows the key: in line mode the terminal would hold it back and the run would
    // go on waiting.
    ASSERT_EQ(write(master, "k", 1), 1);
    // The opening colours do not match this, as "\x1b[0;37;40m" has a semicolon after the 0.
    read_until("\x1b[0m");
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_EQ(lumeko_test::ending_of_wait_status(status), lumeko_test::exited(130));
    // rfind from position 0 can match only at the very start, so nothing may come before the
    // colours and the cleared screen.
    EXPECT_EQ(screen.rfind("\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;93;40mLumeko For RemoteAccess 2.x\r\n", 0), 0u) << screen;
    EXPECT_EQ(screen.substr(screen.size() - 4), "\x1b[0m") << "attributes reset at the end";
    // An echoed key would land right behind the prompt, which ends in "system".
    EXPECT_EQ(screen.find("systemk"), std::string::npos) << "the key is not echoed";
}
