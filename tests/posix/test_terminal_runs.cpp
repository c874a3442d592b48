// SPDX-License-Identifier: MIT
// Runs of the built program at a terminal, as a sysop starts it by hand: on
// a pseudo-terminal whose screen is a terminal emulator (libvterm). What a
// tagline's bytes look like there in a UTF-8 and in a C locale, and that
// every way a run can end leaves the terminal as it found it: attributes
// reset, settings (the ^C echo among them) back, no temporary left; and
// that a command line answered or refused before a run leaves it alone.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"
#include "support/terminal_screen.h"

extern char** environ;

namespace {

using lumeko_test::kTagFile;
using lumeko_test::ScratchDir;

constexpr char kCtrlC = '\x03';

// The sysop's terminal as a new pseudo-terminal is set up: the break key
// echoed as ^C.
constexpr tcflag_t kEchoFlags = ECHO | ECHOCTL;

struct TerminalRun {
    std::string out;             // everything the terminal received
    lumeko_test::Ending ending;  // how it ended
    tcflag_t local_flags = 0;    // the terminal's c_lflag once the run is over
};

using Screen = lumeko_test::TerminalScreen;

// The output up to the second clearing of the screen, before the closing
// lines wipe what the run showed of the tagline.
std::string before_closing_lines(const std::string& out) {
    const std::string clear = "\x1b[2J";
    const std::size_t first = out.find(clear);
    const std::size_t second = first == std::string::npos ? first : out.find(clear, first + 1);
    return out.substr(0, second);
}

// Reads what the run sends the terminal, waiting up to a generous time for
// `wanted` (everything there is, when empty) to arrive.
void read_terminal(int master, std::string& out, const std::string& wanted,
                   std::chrono::milliseconds wait = lumeko_test::kGenerousWait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (wanted.empty() || out.find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, wanted.empty() ? 50 : static_cast<int>(left.count())) <= 0) {
            if (wanted.empty()) return;
            continue;
        }
        char chunk[4096];
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) return;
        out.append(chunk, static_cast<std::size_t>(got));
    }
}

// Runs lumeko in dir on a new pseudo-terminal, standard input, output and
// error all on it, in the foreground, with the locale variables given (the
// test's own removed). `act` is called once the run has started; it may
// read the terminal and type on it. After the run the terminal is read
// until `last_write` has come.
TerminalRun run_on_terminal(const ScratchDir& dir, const std::vector<std::string>& locale,
                            const std::function<void(int pid, int master, std::string& out)>& act = {},
                            const std::vector<std::string>& args = {kTagFile},
                            const std::string& last_write = "\x1b[0m") {
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(terminal, 0);
    termios settings{};
    EXPECT_EQ(tcgetattr(terminal, &settings), 0);
    settings.c_lflag |= ISIG | ICANON | kEchoFlags;
    settings.c_cc[VINTR] = kCtrlC;
    EXPECT_EQ(tcsetattr(terminal, TCSANOW, &settings), 0);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("LC_", 0) != 0 && variable.rfind("LANG=", 0) != 0) environment.push_back(variable);
    }
    environment.insert(environment.end(), locale.begin(), locale.end());
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = lumeko_test::program_command(args);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // A session of its own with the terminal as its controlling one: the
        // run is the foreground job, and a typed ^C signals it.
        setsid();
        ioctl(terminal, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(terminal, fd);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    if (act) act(pid, master, run.out);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    run.ending = lumeko_test::ending_of_wait_status(wait_status);
    // The terminal stays open on this side, so what the run wrote is still
    // there to read, and its settings can be looked at. Its last write, the
    // attribute reset, may reach this side a moment after the run has ended.
    read_terminal(master, run.out, last_write, std::chrono::milliseconds(5000));
    termios after{};
    EXPECT_EQ(tcgetattr(terminal, &after), 0);
    run.local_flags = after.c_lflag;
    close(terminal);
    close(master);
    return run;
}

void set_up(const ScratchDir& dir, const std::string& tag_file_bytes) {
    lumeko_test::write_bbs_directory(dir);
    dir.write(kTagFile, tag_file_bytes);
}

// ---- what the console shows of a tagline ---------------------------------

TEST(TerminalRuns, TaglineBytesOnTheScreen) {
    struct Case {
        const char* name;
        std::string tagline;
        std::string utf8;   // on the screen of a UTF-8 terminal
        std::string other;  // on the screen of any other terminal
        std::string plain;  // in a log
    };
    const std::vector<Case> cases = {
        // (drawn as in the display files: a tab is a space, every other
        // control byte "?")
        {"C0 controls and DEL", "A\x01\x07\x08\t\x0b\x1b[2J\x7fZ", "A??? ??[2J?Z", "A??? ??[2J?Z", "A??? ??[2J?Z"},
        {"0x80 to 0x9F, C1 controls elsewhere",
         "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f"
         "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f",
         "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ", std::string(32, '?'), ""},
        // (a line that is all UTF-8 is put into code page 437 first, and
        // its U+009B becomes a question mark there)
        {"UTF-8 form of CSI in a code page 437 line",
         "\xc2\x9b"
         "31mX\xb0",
         "┬¢31mX░", "??31mX?", ""},
        {"0xA0 to 0xCF",
         "\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf"
         "\xb0\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe\xbf"
         "\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd\xce\xcf",
         "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧", std::string(48, '?'), ""},
        {"0xD0 to 0xFF",
         "\xd0\xd1\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xdb\xdc\xdd\xde\xdf"
         "\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea\xeb\xec\xed\xee\xef"
         "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe\xff",
         "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\xc2\xa0", std::string(48, '?'), ""},
    };
    // The locale as the C library reads it: LC_ALL over LC_CTYPE over LANG.
    struct Locale {
        std::vector<std::string> variables;
        bool utf8;
    };
    const std::vector<Locale> locales = {
        {{"LC_ALL=C.UTF-8"}, true},
        {{"LANG=C.UTF-8"}, true},
        {{"LC_ALL=C", "LANG=C.UTF-8"}, false},
        {{"LC_CTYPE=POSIX", "LANG=C.UTF-8"}, false},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        set_up(dir, c.tagline + "\r\n");
        // In a log: 0x80 to 0xFF as they are, and the display files hold
        // the tagline as the log shows it (the RIP file's text lines are
        // escaped, so only the other two hold it in one piece).
        const lumeko_test::RunResult logged = lumeko_test::run_lumeko(dir, {kTagFile});
        EXPECT_EQ(logged.status, 0) << c.name;
        const std::string plain = c.plain.empty() ? c.tagline : c.plain;
        EXPECT_NE(logged.out.find("Tagline Is: " + plain + "\r\n"), std::string::npos) << c.name;
        for (const std::string& name :
             {lumeko_test::kDisplayNames[lumeko::ascii_display], lumeko_test::kDisplayNames[lumeko::ansi_display]})
            EXPECT_NE(dir.read(name).find(plain), std::string::npos) << c.name << ": " << name;

        for (const Locale& locale : locales) {
            const std::string context = std::string(c.name) + ", " + locale.variables.front();
            const TerminalRun run = run_on_terminal(dir, locale.variables);
            EXPECT_EQ(run.ending, lumeko_test::exited(0)) << context;
            Screen screen;
            screen.feed(before_closing_lines(run.out));
            EXPECT_EQ(screen.row_starting("Tagline Is: "), "Tagline Is: " + (locale.utf8 ? c.utf8 : c.other))
                << context;
            EXPECT_EQ(run.local_flags & kEchoFlags, kEchoFlags) << context << ": ^C echo not back";
        }
    }
}

// ---- every way a run can be ended -------------------------------------------

// A typed ^C: the terminal does not echo it while the run holds it, so
// "*Break*" starts its own line; the echo is back once the run is over.
TEST(TerminalRuns, TypedBreakKeyLeavesBreakOnItsOwnLine) {
    ScratchDir dir;
    set_up(dir, "");
    ASSERT_EQ(unlink(dir.at(kTagFile).c_str()), 0);
    ASSERT_EQ(mkfifo(dir.at(kTagFile).c_str(), 0644), 0);
    const TerminalRun run = run_on_terminal(dir, {"LC_ALL=C.UTF-8"}, [](int pid, int master, std::string& out) {
        // Waiting for the tag file, a FIFO nobody writes to, right after
        // the banner's line end.
        ASSERT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_openat));
        ASSERT_EQ(write(master, &kCtrlC, 1), 1);
        read_terminal(master, out, "Hit any key to return to system");
        ASSERT_EQ(write(master, "k", 1), 1);
        read_terminal(master, out, "\x1b[0m");
    });
    EXPECT_EQ(run.ending, lumeko_test::exited(130)) << "the break ends the run through its clean-up";
    Screen screen;
    screen.feed(run.out);
    EXPECT_EQ(screen.text(1), "Lumeko For RemoteAccess 2.x");
    EXPECT_EQ(screen.text(2), "*Break*");
    EXPECT_EQ(screen.text(3), "Hit any key to return to system");
    EXPECT_EQ(run.local_flags & kEchoFlags, kEchoFlags) << "^C echo not back";
    EXPECT_EQ(run.out.substr(run.out.size() - 4), "\x1b[0m") << "attributes not reset";
}

// However a run at a terminal ends, the terminal gets its attributes and
// settings back, the exit status says how it ended, and no temporary stays.
TEST(TerminalRuns, EveryEndGivesTheTerminalBack) {
    struct Case {
        std::string name;
        bool fifo_tag_file;  // the run waits on the tag file until ended
        int signal_number;   // sent while it waits; 0 for none
        int status;
    };
    std::vector<Case> cases = {
        {"complete", false, 0, 0},
        {"error trap", false, 0, 1},
    };
    for (int number : lumeko_test::noted_signals())
        cases.push_back({std::string("signal ") + strsignal(number), true, number, 128 + number});
    for (const Case& c : cases) {
        ScratchDir dir;
        set_up(dir, "Nothing is foolproof\r\n");
        if (c.status == 1 || c.fifo_tag_file) {
            ASSERT_EQ(unlink(dir.at(kTagFile).c_str()), 0);
        }
        if (c.fifo_tag_file) {
            ASSERT_EQ(mkfifo(dir.at(kTagFile).c_str(), 0644), 0);
        }
        const TerminalRun run = run_on_terminal(dir, {"LC_ALL=C"}, [&](int pid, int master, std::string& out) {
            if (c.signal_number == 0) return;
            ASSERT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_openat)) << c.name;
            lumeko_test::interrupt(pid, c.signal_number);
            if (c.signal_number == SIGINT) {
                read_terminal(master, out, "Hit any key to return to system");
                ASSERT_EQ(write(master, "k", 1), 1);
            }
        });
        EXPECT_EQ(run.ending, lumeko_test::exited(c.status)) << c.name << ": ended through the clean-up";
        ASSERT_GE(run.out.size(), 4u) << c.name;
        EXPECT_EQ(run.out.substr(run.out.size() - 4), "\x1b[0m") << c.name << ": attributes not reset";
        EXPECT_EQ(run.local_flags & kEchoFlags, kEchoFlags) << c.name << ": ^C echo not back";
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
    }
}

// A command line that is answered, refused or fails before the run starts
// leaves the sysop's screen as it was: no clearing, no colour, only its
// text, and the terminal's settings untouched.
TEST(TerminalRuns, WhatEndsBeforeTheRunLeavesTheScreenAlone) {
    struct Case {
        std::vector<std::string> args;
        std::string last_write;  // what it shows last
    };
    const std::vector<Case> cases = {
        {{"--help"}, "See lumeko(1) for the file formats.\r\n"},
        {{"--version"}, "License MIT <https://spdx.org/licenses/MIT.html>.\r\n"},
        {{"--bogus"}, "See lumeko(1) for the file formats.\r\n"},
        {{"-C"}, "See lumeko(1) for the file formats.\r\n"},
        {{"-C", "nodir"}, "lumeko: nodir: No such file or directory\r\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        set_up(dir, "Nothing is foolproof\r\n");
        const TerminalRun run = run_on_terminal(dir, {"LC_ALL=C"}, {}, c.args, c.last_write);
        EXPECT_NE(run.out.find(c.last_write), std::string::npos) << c.args[0] << ": " << run.out;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.args[0] << ": " << run.out;
        EXPECT_EQ(run.local_flags & kEchoFlags, kEchoFlags) << c.args[0];
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{"CONFIG.TAG", kTagFile})) << c.args[0];
    }
}

}  // namespace
