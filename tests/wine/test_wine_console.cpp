// SPDX-License-Identifier: MIT
// lumeko.exe on a Windows console, as a sysop on Windows sees it: started
// under Wine on a pseudo-terminal, which gives it a real console (Wine's
// console host draws it on the terminal), the screen read through a
// terminal emulator (libvterm) and keys typed on the terminal. Each screen
// is compared cell by cell, character and colour, with the Linux build's
// screen for the same BBS directory. console_probe.exe runs in the same
// console around each run and notes the console's code page and modes
// before and after it, and the run's exit status.
//
// Built on Linux beside the Windows build that it names
// (LUMEKO_WINDOWS_BUILD_DIR); scripts/windows-test runs it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"
#include "support/terminal_screen.h"

namespace {

using lumeko_test::kTagFile;
using lumeko_test::ScratchDir;

constexpr int kRows = lumeko_test::TerminalScreen::kRows;
constexpr int kColumns = lumeko_test::TerminalScreen::kColumns;
constexpr char kCtrlC = '\x03';
const std::string kPrompt = "Hit any key to return to system";
// Wine's first start in a new prefix takes a while, and CI machines are
// loaded: only a run that never gets there fails.
constexpr auto kDeadline = std::chrono::seconds(120);

const std::string kWindowsBuild = LUMEKO_WINDOWS_BUILD_DIR;
const std::string kWindowsProgram = kWindowsBuild + "/lumeko.exe";
// The same program on a console that knows no colour sequences, so that
// the colours go through SetConsoleTextAttribute.
const std::string kAttributeProgram = kWindowsBuild + "/tests/lumeko_attribute_console.exe";
// The same program with a tag file that holds the run where it is broken.
const std::string kHeldProgram = kWindowsBuild + "/tests/lumeko_held.exe";
const std::string kProbe = kWindowsBuild + "/tests/console_probe.exe";

// ---- a screen ---------------------------------------------------------------

using Screen = lumeko_test::TerminalScreen;

// Each row named starts with the text given, in the colours marked.
void expect_rows_start(const Screen& screen, const std::vector<std::pair<int, std::string>>& starts,
                       const std::string& context) {
    for (const auto& [row, start] : starts)
        EXPECT_EQ(screen.coloured(row).rfind(start, 0), 0u) << context << ": " << screen.coloured(row);
}

// Every row of the Windows screen as on the Linux one; the sysop's line
// on standard error names the system's reason in the system's words, so
// a row that starts with "lumeko: " is only checked up to the reason.
void expect_same_screen(const Screen& windows, const Screen& linux, const std::string& context) {
    for (int row = 1; row <= kRows; ++row) {
        const std::string expected = linux.text(row);
        if (expected.rfind("lumeko: ", 0) == 0) {
            const std::string named = expected.substr(0, expected.find(": ", 8) + 2);
            EXPECT_EQ(windows.text(row).substr(0, named.size()), named) << context << ", row " << row;
            continue;
        }
        EXPECT_EQ(windows.coloured(row), linux.coloured(row)) << context << ", row " << row;
    }
}

// ---- a program on a pseudo-terminal -----------------------------------------

bool past(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() > deadline; }

class TerminalRun {
public:
    // Starts `command` in dir on a new 80 by 25 pseudo-terminal, as the
    // foreground job of a session of its own, standard input, output and
    // error all on it. `quiet` clears the terminal's echo (see
    // start_on_windows_console).
    TerminalRun(const ScratchDir& dir, const std::vector<std::string>& command, bool quiet) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(grantpt(master_), 0);
        EXPECT_EQ(unlockpt(master_), 0);
        terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(terminal_, 0);
        termios settings{};
        EXPECT_EQ(tcgetattr(terminal_, &settings), 0);
        settings.c_lflag |= ISIG | ICANON | ECHO | ECHOCTL;
        if (quiet) settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
        settings.c_cc[VINTR] = kCtrlC;
        EXPECT_EQ(tcsetattr(terminal_, TCSANOW, &settings), 0);
        winsize size{};
        size.ws_row = kRows;
        size.ws_col = kColumns;
        EXPECT_EQ(ioctl(terminal_, TIOCSWINSZ, &size), 0);

        std::vector<std::string> words = command;
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(terminal_, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) dup2(terminal_, fd);
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("WINEDEBUG", "-all", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        EXPECT_GT(pid_, 0);
    }
    ~TerminalRun() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) close(terminal_);
        if (master_ >= 0) close(master_);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    int pid() const { return pid_; }
    const std::string& out() const { return out_; }

    // Reads what reached the terminal for up to `wait_ms`.
    void drain(int wait_ms) {
        pollfd ready{master_, POLLIN, 0};
        while (poll(&ready, 1, wait_ms) > 0) {
            char chunk[4096];
            const ssize_t got = read(master_, chunk, sizeof chunk);
            if (got <= 0) return;
            out_.append(chunk, static_cast<std::size_t>(got));
            wait_ms = 0;
        }
    }
    // Reads the terminal until `text` has reached it; false at the
    // deadline, or once the program has gone without showing it.
    bool wait_for_text(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (out_.find(text) == std::string::npos) {
            if (past(deadline)) return false;
            if (gone()) {
                drain(200);  // what the console host still draws
                return out_.find(text) != std::string::npos;
            }
            drain(50);
        }
        return true;
    }
    // Reads the terminal, so that the console never waits for it, until
    // the file appears in dir; false at the deadline, or once the program
    // has gone without making it.
    bool wait_for_file(const ScratchDir& dir, const std::string& name) {
        return wait_until([&] { return dir.exists(name); });
    }
    // The same, until `done` holds of what the program made.
    bool wait_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (!done()) {
            if (past(deadline)) return false;
            if (gone()) return done();
            drain(20);
        }
        return true;
    }
    void type(const std::string& keys) {
        EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // The terminal hung up: the sysop's remote session went away.
    void hang_up() {
        close(terminal_);
        terminal_ = -1;
        close(master_);
        master_ = -1;
    }
    // Waits for the program started to end, reading the terminal meanwhile
    // (the console host may still draw after the last program has gone):
    // its wait status.
    int wait_for_end() {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (!gone()) {
            if (past(deadline)) {
                ADD_FAILURE() << "the run did not end";
                return -1;
            }
            if (master_ >= 0) drain(20);
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (master_ >= 0) drain(200);
        return status_;
    }

private:
    // Whether the program started has ended (its status kept), so that a
    // wait for what it would have shown or made ends at once.
    bool gone() {
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }

    int master_ = -1;
    int terminal_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string out_;
};

std::string windows_path(const std::string& path) { return "Z:" + path; }

// Which program the probe starts, and how it breaks it.
enum class Group { same, ctrl_c_event, break_event };

const char* group_word(Group group) {
    switch (group) {
    case Group::ctrl_c_event: return "ctrl-c";
    case Group::break_event: return "break";
    default: return "same";
    }
}

// lumeko.exe (or one of its test builds) through the probe, in dir, on a
// Windows console. A Windows console echoes nothing that no program
// reads, so neither does the terminal under it: Wine's console host leaves
// the terminal's own echo on, which would show a typed ^C as "^C" and the
// key after the break, and which no Windows program can turn off.
std::unique_ptr<TerminalRun> start_on_windows_console(const ScratchDir& dir, const std::string& program,
                                                      const std::string& tail, const std::string& probe_word) {
    return std::make_unique<TerminalRun>(
        dir, std::vector<std::string>{LUMEKO_WINE_RUN, kProbe, probe_word, windows_path(program), tail}, true);
}

std::unique_ptr<TerminalRun> start_on_windows_console(const ScratchDir& dir, const std::string& program,
                                                      const std::string& tail, Group group = Group::same) {
    return start_on_windows_console(dir, program, tail, std::string(group_word(group)));
}

std::unique_ptr<TerminalRun> start_on_linux_terminal(const ScratchDir& dir, const std::string& tail) {
    return std::make_unique<TerminalRun>(dir, std::vector<std::string>{LUMEKO_BINARY, tail}, false);
}

// What the probe saw of the console around the run.
struct ProbeNote {
    std::string before;  // code page and modes
    std::string after;
    int status = -1;
};

ProbeNote read_probe_note(const ScratchDir& dir) {
    ProbeNote note;
    if (!dir.exists("PROBE.TXT")) {
        ADD_FAILURE() << "the probe made no note";
        return note;
    }
    const std::string text = dir.read("PROBE.TXT");
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    note.before = text.substr(text.find(' '), first - text.find(' '));
    note.after = text.substr(text.find(' ', first + 1), second - text.find(' ', first + 1));
    note.status = std::atoi(text.substr(text.find("exit ") + 5).c_str());
    return note;
}

// Runs to the end with nothing typed: the screen and the probe's note.
struct EndedRun {
    std::string out;
    ProbeNote note;
};

EndedRun run_on_windows_console(const ScratchDir& dir, const std::string& program, const std::string& tail) {
    const std::unique_ptr<TerminalRun> run = start_on_windows_console(dir, program, tail);
    EXPECT_TRUE(run->wait_for_file(dir, "PROBE.TXT"));
    run->wait_for_end();
    return {run->out(), read_probe_note(dir)};
}

std::string run_on_linux_terminal(const ScratchDir& dir, const std::string& tail) {
    const std::unique_ptr<TerminalRun> run = start_on_linux_terminal(dir, tail);
    run->wait_for_end();
    return run->out();
}

void expect_console_given_back(const ProbeNote& note, const std::string& context) {
    EXPECT_NE(note.before.find("code page 850"), std::string::npos) << context << ": " << note.before;
    EXPECT_EQ(note.after, note.before) << context << ": the console's code page or modes not put back";
}

struct Program {
    const char* name;
    std::string path;
};

const std::vector<Program>& both_console_paths() {
    static const std::vector<Program> programs = {
        {"colour sequences", kWindowsProgram},
        {"console attributes", kAttributeProgram},
    };
    return programs;
}

// Every byte from 0x80 to 0xFF, one tagline of 128: the upper half of
// code page 437 as callers see it, accented letters and boxes among it.
std::string upper_half() {
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

// The same BBS directory for each build: CONFIG.TAG and the tag file.
struct SideBySide {
    ScratchDir windows;
    ScratchDir linux;
    explicit SideBySide(const std::string& tag_file_bytes, const std::string& config = lumeko_test::kConfigTag) {
        for (const ScratchDir* dir : {&windows, &linux}) {
            lumeko_test::write_bbs_directory(*dir, {}, config);
            dir->write(kTagFile, tag_file_bytes);
        }
    }
};

class WineConsole : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One wineserver for the whole group, started (and the prefix made)
        // here rather than in the first test's run.
        ASSERT_EQ(std::system((std::string(LUMEKO_WINE_RUN) + " cmd /c exit </dev/null >/dev/null 2>&1").c_str()), 0);
    }
};

// ---- runs that end by themselves ------------------------------------------

TEST_F(WineConsole, CompleteRunShowsTheClosingLinesAsOnLinux) {
    for (const Program& program : both_console_paths()) {
        const SideBySide sides(
            "Caf\x82 \xB3"
            "box\xB3\r\n");
        const EndedRun windows = run_on_windows_console(sides.windows, program.path, kTagFile);
        const Screen linux(run_on_linux_terminal(sides.linux, kTagFile));
        const Screen screen(windows.out);
        EXPECT_EQ(windows.note.status, 0) << program.name;
        // Light green, light blue, light green on black (in PC palette
        // numbers), whatever the Linux screen says.
        expect_rows_start(screen, {{1, "{10/0}Thanks"}, {2, "{9/0}"}, {3, "{10/0}See"}}, program.name);
        expect_same_screen(screen, linux, program.name);
        expect_console_given_back(windows.note, program.name);
        for (const std::string& name : lumeko_test::kDisplayNames)
            EXPECT_EQ(sides.windows.read(name), sides.linux.read(name)) << program.name << ": " << name;
    }
}

// A run that fails after the tagline is shown keeps it on the screen: the
// banner, the count lines, the tagline of every upper-half byte wrapped at
// column 80, and the two error lines in the colour then current.
TEST_F(WineConsole, FailedRunShowsTheTaglineAndTheErrorLinesAsOnLinux) {
    const std::string config = lumeko_test::config_with(0, "NOWHERE\\TAGLINE.ASC");
    for (const Program& program : both_console_paths()) {
        const SideBySide sides(upper_half() + "\r\n", config);
        const EndedRun windows = run_on_windows_console(sides.windows, program.path, kTagFile);
        const Screen linux(run_on_linux_terminal(sides.linux, kTagFile));
        const Screen screen(windows.out);
        EXPECT_EQ(windows.note.status, 1) << program.name;
        // Yellow, light cyan, light red, as the Linux screen must show them too.
        expect_rows_start(screen,
                          {{1, "{14/0}Lumeko"},
                           {2, "{11/0}Choosing"},
                           {5, "{12/0}Tagline{-/0} {12/0}Is:{-/0}   "},
                           {6, "{12/0}ÇüéâäàåçêëèïîìÄÅ"}},
                          program.name);
        expect_same_screen(screen, linux, program.name);
        expect_console_given_back(windows.note, program.name);
    }
}

// ---- the break ---------------------------------------------------------------

// Where the run is held when the break comes: lumeko_held.exe holds a tag
// file so named.
struct Hold {
    const char* tag_file;
    const char* shown_before;  // what the screen shows by then
};
const Hold kDuringTheCount{"HOLDCOUNT.TXT", "Lumeko For RemoteAccess 2.x"};
const Hold kDuringTheFetch{"HOLDFETCH.TXT", "Please Wait.....Fetching Selected Tagline"};
// One line with no line end: both passes read to its end.
const std::string kHeldTagline = "Nothing is foolproof";

void set_up_held(const ScratchDir& dir, const Hold& hold) {
    lumeko_test::write_bbs_directory(dir);
    dir.write(hold.tag_file, kHeldTagline);
}

// The Linux build broken by a typed ^C where it waits to open the tag
// file, a FIFO, for the count. (It reads a FIFO only once, so it cannot be
// held in its fetch.)
std::string break_on_linux_terminal(const Hold& hold) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir);
    EXPECT_EQ(mkfifo(dir.at(hold.tag_file).c_str(), 0644), 0);
    const std::unique_ptr<TerminalRun> run = start_on_linux_terminal(dir, hold.tag_file);
    EXPECT_TRUE(lumeko_test::wait_until_blocked(run->pid(), SYS_openat));
    run->type(std::string(1, kCtrlC));
    EXPECT_TRUE(run->wait_for_text(kPrompt));
    run->type("k");
    run->wait_for_end();
    return run->out();
}

// A row of text in one colour on black, as Screen::coloured shows it.
std::string painted(int colour, const std::string& text) {
    std::string row, mark;
    for (const char c : text + std::string(static_cast<std::size_t>(kColumns) - text.size(), ' ')) {
        const std::string here = c == ' ' ? "{-/0}" : "{" + std::to_string(colour) + "/0}";
        if (here != mark) row += mark = here;
        row += c;
    }
    return row;
}

// The screen of a break in the fetch, as the Linux build would show it
// there: the lines of the count in their colours, then "*Break*" and the
// prompt in the colour then current.
std::vector<std::string> broken_in_the_fetch() {
    const int light_cyan = 11, light_red = 12, yellow = 14;
    std::vector<std::string> rows = {
        painted(yellow, "Lumeko For RemoteAccess 2.x"),
        painted(light_cyan, "Choosing Random Tag From 1 Possible Taglines"),
        painted(light_red, "Selected Tag Number 1"),
        painted(light_cyan, "Please Wait.....Fetching Selected Tagline"),
        painted(light_cyan, "*Break*"),
        painted(light_cyan, kPrompt),
    };
    rows.resize(kRows, painted(0, ""));
    return rows;
}

struct BrokenRun {
    std::string out;
    ProbeNote note;
    std::string refused;  // the system's refusal to send the event, if so
};

// lumeko_held.exe on a Windows console, broken where its tag file holds
// it: by a typed ^C, or by the event the probe sends; then the one key.
BrokenRun break_on_windows_console(const Hold& hold, Group group) {
    ScratchDir dir;
    set_up_held(dir, hold);
    const std::unique_ptr<TerminalRun> run = start_on_windows_console(dir, kHeldProgram, hold.tag_file, group);
    BrokenRun broken;
    EXPECT_TRUE(run->wait_for_file(dir, "HELD"));
    EXPECT_TRUE(run->wait_for_text(hold.shown_before));
    if (group == Group::same) {
        run->type(std::string(1, kCtrlC));
    } else {
        EXPECT_TRUE(run->wait_for_file(dir, "SENT.TXT"));
        const std::string sent = dir.read("SENT.TXT");
        // The probe then ends the run itself.
        if (sent.rfind("refused", 0) == 0) broken.refused = sent;
    }
    if (broken.refused.empty()) {
        EXPECT_TRUE(run->wait_for_text(kPrompt));
        run->type("k");
    }
    EXPECT_TRUE(run->wait_for_file(dir, "PROBE.TXT"));
    run->wait_for_end();
    broken.out = run->out();
    broken.note = read_probe_note(dir);
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{});
    return broken;
}

void expect_break_as_on_linux(const BrokenRun& windows, const Hold& hold, const std::string& context) {
    const Screen screen(windows.out);
    EXPECT_EQ(windows.note.status, 130) << context;
    if (&hold == &kDuringTheCount) {
        expect_same_screen(screen, Screen(break_on_linux_terminal(hold)), context);
    } else {
        const std::vector<std::string> expected = broken_in_the_fetch();
        for (int row = 1; row <= kRows; ++row)
            EXPECT_EQ(screen.coloured(row), expected[static_cast<std::size_t>(row - 1)]) << context << ", row " << row;
    }
    expect_console_given_back(windows.note, context);
    // "*Break*" on a line of its own, the prompt under it, and nothing of
    // the key typed.
    int row = 1;
    while (row < kRows && screen.text(row) != "*Break*") ++row;
    EXPECT_EQ(screen.text(row - 1), hold.shown_before) << context;
    EXPECT_EQ(screen.text(row + 1), kPrompt) << context;
    EXPECT_EQ(screen.text(row + 2), "") << context;
}

// Ctrl-C typed on the terminal: Wine hands the console the terminal's
// interrupt, and the console the run its CTRL_C_EVENT. And the same event
// sent with GenerateConsoleCtrlEvent, as a program in the console sends it.
TEST_F(WineConsole, BreakDuringTheCountOrTheFetchEndsTheRunAsOnLinux) {
    struct Case {
        const char* name;
        const Hold& hold;
        Group group;
    };
    const std::vector<Case> cases = {
        {"Ctrl-C typed during the count", kDuringTheCount, Group::same},
        {"Ctrl-C typed during the fetch", kDuringTheFetch, Group::same},
        {"CTRL_C_EVENT sent during the fetch", kDuringTheFetch, Group::ctrl_c_event},
    };
    for (const Case& c : cases) {
        const BrokenRun windows = break_on_windows_console(c.hold, c.group);
        EXPECT_EQ(windows.refused, "") << c.name;
        expect_break_as_on_linux(windows, c.hold, c.name);
    }
}

// Ctrl-Break, which a terminal cannot type, sent by a program in the same
// console to the run started in a process group of its own.
TEST_F(WineConsole, CtrlBreakSentToTheRunsGroupEndsItAsTheBreak) {
    const BrokenRun windows = break_on_windows_console(kDuringTheCount, Group::break_event);
    if (!windows.refused.empty())
        GTEST_SKIP() << "Wine refuses GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) for a console on a terminal ("
                     << windows.refused.substr(0, windows.refused.size() - 1) << ", the system's error number)";
    expect_break_as_on_linux(windows, kDuringTheCount, "Ctrl-Break");
}

// ---- the break while a node holds a display file ------------------------------

// Whether each picture of the set is whole in a temporary of the run's:
// all of them written, the renames into place next.
bool every_picture_in_a_temporary(const ScratchDir& dir, const lumeko_test::CompleteRun& complete) {
    std::vector<std::string> temporaries;
    for (const std::string& name : lumeko_test::stray_temporaries(dir))
        temporaries.push_back(lumeko_test::read_file(dir.at(name)));
    for (const std::string& picture : complete.files)
        if (std::find(temporaries.begin(), temporaries.end(), picture) == temporaries.end()) return false;
    return true;
}

// A node shows the ASCII file, holding it open, as the renames of the set
// come to it: the run waits for the node (up to ten seconds), and Ctrl-C
// typed during that wait ends the run at once, through its clean-up, the
// node still holding the file: the old set whole and no temporary left.
TEST_F(WineConsole, BreakWhileTheRenamesWaitForANodeEndsTheRunAtOnce) {
    const std::string tagline = "Zone 1, net 234, node 5, point of no return.\r\n";
    const lumeko_test::CompleteRun complete = lumeko_test::complete_run(tagline);
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
    dir.write(kTagFile, tagline);
    const std::unique_ptr<TerminalRun> run = start_on_windows_console(dir, kWindowsProgram, kTagFile,
                                                                      "hold:" + lumeko_test::kDisplayNames.front());
    ASSERT_TRUE(run->wait_until([&] { return every_picture_in_a_temporary(dir, complete); }))
        << "the run never wrote its set";
    run->type(std::string(1, kCtrlC));
    EXPECT_TRUE(run->wait_for_text(kPrompt));
    run->type("k");
    ASSERT_TRUE(run->wait_for_file(dir, "PROBE.TXT"));
    run->wait_for_end();
    EXPECT_EQ(read_probe_note(dir).status, 130);
    const Screen screen(run->out());
    bool broken = false;
    for (int row = 1; row <= kRows; ++row) {
        broken = broken || screen.text(row) == "*Break*";
        EXPECT_EQ(screen.text(row).rfind("Error opening file", 0), std::string::npos) << "row " << row;
    }
    EXPECT_TRUE(broken) << run->out();
    for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "old picture") << name;
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{});
}

// ---- the console closed -------------------------------------------------------

// The sysop's remote session hangs up while the run waits on the tag file:
// on Windows the console closes, CTRL_CLOSE_EVENT, which ends the run as a
// termination signal does, cleaned up.
TEST_F(WineConsole, TerminalHangUpEndsTheRunCleanedUp) {
    ScratchDir dir;
    set_up_held(dir, kDuringTheCount);
    const std::unique_ptr<TerminalRun> run = start_on_windows_console(dir, kHeldProgram, kDuringTheCount.tag_file);
    ASSERT_TRUE(run->wait_for_file(dir, "HELD"));
    run->hang_up();
    const int status = run->wait_for_end();
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP && !dir.exists("PROBE.TXT"))
        GTEST_SKIP() << "Wine does not pass the terminal's hang-up on as CTRL_CLOSE_EVENT: its SIGHUP ends every "
                        "program of the console at once, the probe too";
    ASSERT_TRUE(dir.exists("PROBE.TXT"));
    EXPECT_EQ(read_probe_note(dir).status, 143);
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{});
}

// ---- output sent elsewhere ----------------------------------------------------

// Standard output in a pipe (a log, a scheduler): the very bytes of the
// Linux build, plain lines ended by CR LF, code page 437 bytes as they are.
TEST_F(WineConsole, OutputToAPipeIsTheLinuxBuildsBytes) {
    const SideBySide sides(upper_half() + "\r\n");
    const std::string command = "cd '" + sides.windows.path() + "' && " + LUMEKO_WINE_RUN + " '" +
                                windows_path(kWindowsProgram) + "' " + kTagFile + " </dev/null 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[4096];
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    EXPECT_EQ(pclose(pipe), 0);
    const lumeko_test::RunResult linux = lumeko_test::run_lumeko(sides.linux, {kTagFile});
    EXPECT_EQ(out, linux.out);
    // Too long for the rest of the line after "Tagline Is: ", and ended at
    // column 80.
    const std::string shown = upper_half().substr(0, 80) + "\r\n" + upper_half().substr(80) + "\r\n";
    EXPECT_NE(out.find("Tagline Is: \r\n" + shown), std::string::npos);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no colour sequences in a pipe";
}

}  // namespace
