// SPDX-License-Identifier: MIT
// A sysop's tag file may be a collection of hundreds of megabytes, or a
// damaged file with one endless line; lumeko may run unattended thousands
// of times. Memory must stay flat whatever the tag file holds, and no file
// may be left open behind a failure.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/display_set.h"
#include "dos/file_work.h"
#include "dos/line_rules.h"
#include "dos/tag_file_passes.h"
#include "dos/text_reader.h"
#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

using lumeko::DisplaySet;
using lumeko::RunFailure;
using lumeko::TextReader;
using lumeko_test::kDisplayNames;
using lumeko_test::kTagFile;
using lumeko_test::RunOptions;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

constexpr std::size_t kMiB = 1024 * 1024;

// Writes a tag file of `total` bytes in pieces, never holding it whole: the
// test process must stay small too.
void write_tag_file(const std::string& path, std::size_t total, const std::function<std::string(std::size_t)>& piece) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::size_t written = 0;
    for (std::size_t n = 0; written < total; ++n) {
        const std::string bytes = piece(n);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        written += bytes.size();
    }
    close(fd);
}

struct Peak {
    long kib = -1;
    std::vector<int> open;
};

// A terminal nobody reads, its output queue full: a display file written
// to it waits until the test reads the queue.
struct StalledTerminal {
    int master = -1;
    int slave = -1;
    std::string slave_path;

    StalledTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave_path = ptsname(master);
        // Kept open: the queue is flushed once the last opener closes it.
        slave = open(slave_path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        // Whole blocks, then single bytes, until not even a short write
        // fits once the terminal has moved what it queued to its other end.
        const std::string filler(4096, 'f');
        for (bool took = true; took;) {
            took = false;
            for (std::size_t size = filler.size(); size > 0; size /= 2)
                while (write(slave, filler.data(), size) > 0) took = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~StalledTerminal() {
        close(slave);
        close(master);
    }
    void drain() const {
        fcntl(master, F_SETFL, O_NONBLOCK);
        char chunk[4096];
        while (read(master, chunk, sizeof chunk) > 0) {
        }
    }
};

// Runs lumeko on the tag file and looks at it at its fullest: a run that
// completes is seen while it writes its last display file (to a terminal
// that takes nothing yet), with the tag file read twice and two display
// files written; a run that fails is held at its first error line. Either
// way the memory it ever used and the files it has open.
Peak peak_of_run(const ScratchDir& dir, bool completes) {
    Peak peak;
    RunOptions options;
    const StalledTerminal terminal;
    if (completes) {
        EXPECT_FALSE(terminal.slave_path.empty());
        dir.write("CONFIG.TAG", lumeko_test::config_with(lumeko_test::kLastDisplay, terminal.slave_path));
        options.while_running = [&](int pid) {
            EXPECT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_write)) << terminal.slave_path;
            peak.kib = lumeko_test::peak_memory_kib(pid);
            peak.open = lumeko_test::open_descriptors(pid);
            // Takes the last file, so the run can end.
            terminal.drain();
        };
    } else {
        dir.write("CONFIG.TAG", lumeko_test::kConfigTag);
        // Held where the error message starts: what it showed before that
        // does not depend on the draw.
        const RunResult unheld = lumeko_test::run_lumeko(dir, {kTagFile});
        EXPECT_EQ(unheld.status, 1);
        options.hold_after = unheld.out.substr(0, unheld.out.size() - lumeko_test::kErrorLines.size());
        options.at_hold = [&](int pid) {
            lumeko_test::wait_on_console(pid);
            peak.kib = lumeko_test::peak_memory_kib(pid);
            peak.open = lumeko_test::open_descriptors(pid);
        };
    }
    const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
    EXPECT_EQ(result.status, completes ? 0 : 1) << result.out.substr(0, 4000);
    return peak;
}

// A tagline of `length` bytes made of the byte `fill`, CR LF after it.
std::string line_of(std::size_t length, char fill) { return std::string(length, fill) + "\r\n"; }

// Under qemu-user the program's memory is the emulator's, which asks the
// kernel for huge pages where it may: a run that touches one page more,
// in a fresh 2 MiB stretch, counts all of it (and qemu refuses to be told
// otherwise). Natively the limit is the program's alone.
#ifdef LUMEKO_EMULATOR
constexpr long kEmulatorHugePageKib = 2048;
#else
constexpr long kEmulatorHugePageKib = 0;
#endif

TEST(Resources, MemoryStaysFlatWhateverTheTagFileHolds) {
    struct Case {
        const char* name;
        std::size_t size;
        std::function<std::string(std::size_t)> piece;
        bool completes;
    };
    const std::vector<Case> cases = {
        {"32 MiB of short taglines", 32 * kMiB,
         [](std::size_t n) {
             std::string lines;
             for (std::size_t i = 0; i < 1000; ++i) lines += line_of(20 + (n * 1000 + i) % 60, 'a');
             return lines;
         },
         true},
        {"32 MiB of the longest taglines", 32 * kMiB, [](std::size_t) { return line_of(lumeko::kLongestText, 'w'); },
         true},
        {"a tagline in 16 MiB of NULs: a line too long", 16 * kMiB + 8,
         [](std::size_t n) { return n == 0    ? std::string("Hidden")
                                    : n <= 16 ? std::string(kMiB, '\0')
                                              : "\r\n"; },
         false},
        {"a line one byte too long", lumeko::kLongestText + 1,
         [](std::size_t) { return line_of(lumeko::kLongestText + 1, 'x'); }, false},
        {"one line of 32 MiB", 32 * kMiB, [](std::size_t) { return std::string(kMiB, 'x'); }, false},
        {"32 MiB of Unix line ends: one long line", 32 * kMiB,
         [](std::size_t) { return std::string(kMiB / 2, '\n') + std::string(kMiB / 2, 'y'); }, false},
        {"32 MiB after a Ctrl-Z", 32 * kMiB,
         [](std::size_t n) { return n == 0 ? std::string("\x1a") : line_of(kMiB, 'z'); }, false},
    };
    ScratchDir baseline_dir;
    lumeko_test::write_file(baseline_dir.at(kTagFile), "A tagline of ordinary length\r\n");
    const Peak baseline = peak_of_run(baseline_dir, true);
    ASSERT_GT(baseline.kib, 0) << "no VmHWM in /proc";
    // Besides standard input, output and error: the directory of the first
    // two display files, held for its one sync, the terminal's directory
    // and the terminal itself (its number is whichever was free when it
    // was opened again from what the lookup found), and the lock on each
    // of the two directories (the first two files are in place by then,
    // and let go).
    constexpr std::size_t kOpenWhileWriting = 8;
    EXPECT_EQ(baseline.open.size(), kOpenWhileWriting);
    for (const Case& c : cases) {
        ScratchDir dir;
        write_tag_file(dir.at(kTagFile), c.size, c.piece);
        const Peak peak = peak_of_run(dir, c.completes);
        // Room for the longest tagline in its few copies (the line read,
        // the centred line, the rows of the display files), never for
        // a sizeable part of the file.
        EXPECT_LE(peak.kib, baseline.kib + 2048 + kEmulatorHugePageKib)
            << c.name << ": " << peak.kib << " KiB against " << baseline.kib;
        if (c.completes) EXPECT_EQ(peak.open.size(), kOpenWhileWriting) << c.name;
        else EXPECT_EQ(peak.open, (std::vector<int>{0, 1, 2})) << c.name;
        std::cout << "[ figures  ] " << c.name << ": peak " << peak.kib << " KiB (one short line: " << baseline.kib
                  << " KiB)\n";
    }
}

// The reader and the display set of one run, on its one buffer.
struct FileChannels {
    lumeko::FileWork work;
    TextReader reader{work};
    DisplaySet display{work};
};

// Every way the text reader and the display set can fail, each with the
// descriptor count of the test process before and after: the error trap's
// closing must leave nothing open, and nothing behind in the display
// directory.

TEST(Resources, FileChannelLeavesNoDescriptorOpenAfterAFailure) {
    struct Case {
        const char* name;
        std::function<void(FileChannels&, const ScratchDir&)> fail;
    };
    auto limit_file_size = [](rlim_t bytes) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const std::vector<Case> cases = {
        {"reading a missing file",
         [](FileChannels& f, const ScratchDir& d) { f.reader.open_for_reading(d.at("NONE.TXT")); }},
        {"reading a directory", [](FileChannels& f, const ScratchDir& d) { f.reader.open_for_reading(d.at("SUB")); }},
        {"reading past the end",
         [](FileChannels& f, const ScratchDir& d) {
             f.reader.open_for_reading(d.at("EMPTY.TXT"));
             f.reader.read_line();
         }},
        {"counting a line too long",
         [](FileChannels& f, const ScratchDir& d) {
             f.reader.open_for_reading(d.at("LONG.TXT"));
             lumeko::TagFilePasses().count_taglines(f.reader);
         }},
        {"reading a line too long",
         [](FileChannels& f, const ScratchDir& d) {
             f.reader.open_for_reading(d.at("LONG.TXT"));
             f.reader.read_line();
         }},
        {"reading a field too long",
         [](FileChannels& f, const ScratchDir& d) {
             f.reader.open_for_reading(d.at("LONG.TXT"));
             f.reader.read_field();
         }},
        {"opening a second file",
         [](FileChannels& f, const ScratchDir& d) {
             f.reader.open_for_reading(d.at("EMPTY.TXT"));
             f.reader.open_for_reading(d.at("LONG.TXT"));
         }},
        {"writing into a missing directory",
         [](FileChannels& f, const ScratchDir& d) { f.display.open_for_writing(d.at("NONE/TAGLINE.ASC")); }},
        {"writing through a regular file",
         [](FileChannels& f, const ScratchDir& d) { f.display.open_for_writing(d.at("EMPTY.TXT/TAGLINE.ASC")); }},
        {"writing over a directory",
         [](FileChannels& f, const ScratchDir& d) { f.display.open_for_writing(d.at("SUB")); }},
        {"writing to a refused path",
         [](FileChannels& f, const ScratchDir& d) { f.display.open_for_writing(d.at("TAG*.ASC")); }},
        {"writing while another file is open",
         [](FileChannels& f, const ScratchDir& d) {
             f.display.open_for_writing(d.at("TAGLINE.ASC"));
             f.display.open_for_writing(d.at("TAGLINE.ANS"));
         }},
        {"reading while a display file is written",
         [](FileChannels& f, const ScratchDir& d) {
             f.display.open_for_writing(d.at("TAGLINE.ASC"));
             f.reader.open_for_reading(d.at("EMPTY.TXT"));
         }},
        {"writing while a file is read",
         [](FileChannels& f, const ScratchDir& d) {
             f.reader.open_for_reading(d.at("EMPTY.TXT"));
             f.display.open_for_writing(d.at("TAGLINE.ASC"));
         }},
        {"a full disk when the buffer is written out",
         [limit_file_size](FileChannels& f, const ScratchDir& d) {
             f.display.open_for_writing(d.at("TAGLINE.ASC"));
             f.display.write_line(std::string(4000, 'x'));
             limit_file_size(100);
             try {
                 f.display.close_file();
             } catch (...) {
                 limit_file_size(RLIM_INFINITY);
                 throw;
             }
             limit_file_size(RLIM_INFINITY);
         }},
        {"the display path turned into a directory before the rename",
         [](FileChannels& f, const ScratchDir& d) {
             f.display.open_for_writing(d.at("TAGLINE.RIP"));
             f.display.write_line("!|1K");
             d.make_dir("TAGLINE.RIP");
             d.write("TAGLINE.RIP/KEEP.ME", "kept");
             f.display.close_file();
         }},
    };
    // A write past the limit fails with EFBIG instead of killing the process.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.make_dir("SUB");
        dir.write("EMPTY.TXT", "");
        dir.write("LONG.TXT", std::string(40000, 'x'));
        const std::vector<std::string> listing = dir.listing();
        const std::vector<int> before = lumeko_test::open_descriptors(getpid());
        {
            FileChannels file;
            EXPECT_THROW(c.fail(file, dir), RunFailure) << c.name;
            file.reader.close_file();
            file.display.close_all_files();
            EXPECT_EQ(lumeko_test::open_descriptors(getpid()), before) << c.name;
        }
        EXPECT_EQ(lumeko_test::open_descriptors(getpid()), before) << c.name;
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
        EXPECT_FALSE(dir.exists("TAGLINE.ASC") || dir.exists("TAGLINE.ANS")) << c.name;
    }
    sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace
