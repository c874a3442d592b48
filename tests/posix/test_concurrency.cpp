// SPDX-License-Identifier: MIT
// The BBS goes on showing the display files to callers while lumeko replaces
// them, and a busy sysop may start a second run before the first is done.
// Neither a reader nor another run may ever meet half a picture.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

using lumeko_test::CompleteRun;
using lumeko_test::kDisplayNames;
using lumeko_test::RunOptions;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

const std::string kTaglineA = "Nothing is foolproof\r\n";
const std::string kTaglineB = "Reboot: the cure of all, or so they say\r\n";

const std::array<CompleteRun, 2>& versions() {
    static const std::array<CompleteRun, 2> both = {lumeko_test::complete_run(kTaglineA),
                                                    lumeko_test::complete_run(kTaglineB)};
    return both;
}

// 0 or 1 for a whole picture of version A or B, -1 for anything else.
int version_of(std::size_t file, const std::string& bytes) {
    for (int v = 0; v < 2; ++v)
        if (bytes == versions()[static_cast<std::size_t>(v)].files[file]) return v;
    return -1;
}

// Reads a display file the way a BBS sends it to a caller: opened once, then
// a little at a time, with a pause between pieces (pause 0: all at once).
// Returns false when it cannot be opened.
bool read_like_a_caller(const std::string& path, std::chrono::microseconds pause, std::string& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    const std::size_t piece_size = pause.count() > 0 ? 64 : 4096;
    char piece[4096];
    for (ssize_t got; (got = read(fd, piece, piece_size)) > 0;) {
        bytes.append(piece, static_cast<std::size_t>(got));
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    close(fd);
    return true;
}

// Callers keep reading while run after run replaces the files: some grab a
// file whole in a tight loop, one reads it slowly, as a modem would, across
// several replacements.
TEST(Concurrency, ReadersOnlyEverSeeAWholePicture) {
    constexpr int kRuns = 100;
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kTaglineA, versions()[0]);
    dir.write("A.TXT", kTaglineA);
    dir.write("B.TXT", kTaglineB);

    std::atomic<bool> stop{false};
    struct Reader {
        std::chrono::microseconds pause{0};
        long reads = 0;
        long changes = 0;  // times the picture read differed from the one before
        long missing = 0;
        long damaged = 0;
        std::string first_damage;
        std::thread thread;
    };
    std::array<Reader, 4> readers;
    readers[3].pause = std::chrono::microseconds(300);
    for (std::size_t r = 0; r < readers.size(); ++r) {
        readers[r].thread = std::thread([&, r] {
            Reader& reader = readers[r];
            std::array<int, 3> last = {0, 0, 0};
            std::string bytes;
            for (std::size_t turn = r; !stop; ++turn) {
                const std::size_t file = turn % 3;
                if (!read_like_a_caller(dir.at(kDisplayNames[file]), reader.pause, bytes)) {
                    ++reader.missing;
                    continue;
                }
                ++reader.reads;
                const int version = version_of(file, bytes);
                if (version < 0) {
                    if (reader.damaged++ == 0) reader.first_damage = kDisplayNames[file] + ": " + bytes;
                    continue;
                }
                if (version != last[file]) ++reader.changes;
                last[file] = version;
            }
        });
    }
    int completed = 0;
    for (int run = 0; run < kRuns; ++run)
        completed += lumeko_test::run_lumeko(dir, {run % 2 ? "A.TXT" : "B.TXT"}).status == 0;
    stop = true;
    for (Reader& reader : readers) reader.thread.join();

    EXPECT_EQ(completed, kRuns);
    long reads = 0, changes = 0;
    for (const Reader& reader : readers) {
        EXPECT_EQ(reader.damaged, 0) << reader.first_damage;
        EXPECT_EQ(reader.missing, 0) << "a display file was missing for a moment";
        reads += reader.reads;
        changes += reader.changes;
    }
    EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{});
    std::cout << "[ figures  ] " << kRuns << " runs, " << reads << " reads by 4 readers, " << changes
              << " changes of picture seen, none damaged\n";
}

// Holds each run of a round just before its first display file until all
// of them are there, then lets them go at once.
class StartingLine {
public:
    explicit StartingLine(int runs) : waiting_(runs) {}
    bool arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) ready_.notify_all();
        return ready_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    int waiting_;
};

// Two runs writing their display files at the same moment, A's tagline and
// B's: into the same three files, or into files of their own side by side in
// one directory. Neither may damage the other's pictures or leave a
// temporary file.
TEST(Concurrency, TwoRunsAtTheSameMoment) {
    constexpr int kRounds = 20;
    struct Case {
        const char* name;
        bool same_files;
    };
    for (const Case& c : {Case{"the same display files", true}, Case{"files of their own, one directory", false}}) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string context = std::string(c.name) + ", round " + std::to_string(round);
            ScratchDir shared;
            std::array<ScratchDir, 2> homes;
            std::array<std::array<std::string, 3>, 2> paths;
            for (int v = 0; v < 2; ++v) {
                const ScratchDir& home = c.same_files ? shared : homes[static_cast<std::size_t>(v)];
                std::string config;
                for (std::size_t i = 0; i < 3; ++i) {
                    const std::string name =
                        c.same_files ? kDisplayNames[i] : (v ? "TWO" : "ONE") + kDisplayNames[i].substr(7);
                    paths[static_cast<std::size_t>(v)][i] = name;
                    config += shared.at(name) + "\r\n";
                }
                home.write("CONFIG.TAG", config);
                home.write(v ? "B.TXT" : "A.TXT", v ? kTaglineB : kTaglineA);
            }
            StartingLine start(2);
            std::array<RunResult, 2> results;
            std::array<std::thread, 2> runs;
            for (int v = 0; v < 2; ++v) {
                runs[static_cast<std::size_t>(v)] = std::thread([&, v] {
                    const CompleteRun& mine = versions()[static_cast<std::size_t>(v)];
                    RunOptions options;
                    options.hold_after = lumeko_test::console_before(mine, lumeko_test::kCreatingLines[0]);
                    options.at_hold = [&](int pid) {
                        lumeko_test::wait_on_console(pid);
                        EXPECT_TRUE(start.arrive()) << context << ": the other run never got there";
                    };
                    const ScratchDir& home = c.same_files ? shared : homes[static_cast<std::size_t>(v)];
                    results[static_cast<std::size_t>(v)] =
                        lumeko_test::run_lumeko(home, {v ? "B.TXT" : "A.TXT"}, options);
                });
            }
            for (std::thread& run : runs) run.join();
            for (int v = 0; v < 2; ++v) {
                const RunResult& result = results[static_cast<std::size_t>(v)];
                EXPECT_TRUE(result.held) << context;
                EXPECT_EQ(result.status, 0) << context << "\n" << result.out;
                EXPECT_EQ(result.out, versions()[static_cast<std::size_t>(v)].console) << context;
                for (std::size_t i = 0; i < 3; ++i) {
                    const int version = version_of(i, shared.read(paths[static_cast<std::size_t>(v)][i]));
                    if (c.same_files) EXPECT_GE(version, 0) << context << ": " << paths[0][i] << " is damaged";
                    else EXPECT_EQ(version, v) << context << ": " << paths[static_cast<std::size_t>(v)][i];
                }
            }
            EXPECT_EQ(shared.listing().size(), 6u) << context;
            EXPECT_EQ(lumeko_test::stray_temporaries(shared), std::vector<std::string>{}) << context;
            if (HasFailure()) return;
        }
    }
}

}  // namespace
