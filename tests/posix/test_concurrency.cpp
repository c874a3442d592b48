// SPDX-License-Identifier: MIT
// The BBS goes on showing the display files to callers while lumeko replaces
// them, and on a multi-node BBS two nodes may start a run at the same
// moment. Neither a reader nor another run may ever meet half a picture,
// nor a set of three made by two runs.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"
#include "support/starting_line.h"

namespace {

using lumeko_test::CompleteRun;
using lumeko_test::kDisplayNames;
using lumeko_test::RunOptions;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

constexpr std::size_t kVersions = 3;
const std::array<std::string, kVersions> kTaglines = {"Nothing is foolproof\r\n",
                                                      "Reboot: the cure of all, or so they say\r\n",
                                                      "Two nodes, one tagline of the day\r\n"};
const std::array<std::string, kVersions> kTagFiles = {"A.TXT", "B.TXT", "C.TXT"};
// The names of each run's own display files, where they are not shared.
const std::array<std::string, kVersions> kOwnPrefixes = {"ONE", "TWO", "SIX"};

const std::array<CompleteRun, kVersions>& versions() {
    static const std::array<CompleteRun, kVersions> all = {lumeko_test::complete_run(kTaglines[0]),
                                                           lumeko_test::complete_run(kTaglines[1]),
                                                           lumeko_test::complete_run(kTaglines[2])};
    return all;
}

// The run whose whole picture this is (0, 1 or 2), or -1 for anything else.
int version_of(std::size_t file, const std::string& bytes) {
    for (std::size_t v = 0; v < kVersions; ++v)
        if (bytes == versions()[v].files[file]) return static_cast<int>(v);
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
    lumeko_test::set_up_bbs_directory(dir, kTaglines[0], versions()[0]);
    dir.write("A.TXT", kTaglines[0]);
    dir.write("B.TXT", kTaglines[1]);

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
            lumeko_test::EachDisplay<int> last{};
            std::string bytes;
            for (std::size_t turn = r; !stop; ++turn) {
                const std::size_t file = turn % lumeko::kDisplayFileCount;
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

// Runs writing their display files at the same moment, each with a tagline
// of its own: into the same three files (from one BBS directory, or from
// working directories of their own whose CONFIG.TAGs name the same files),
// or into files of their own side by side in one directory. No run may
// damage another's pictures or leave a temporary file, and three files
// shared are one run's set: a caller on ANSI and a caller on ASCII who log
// on after both read the same tagline of the day.
TEST(Concurrency, RunsAtTheSameMomentKeepEachSetTogether) {
    struct Case {
        const char* name;
        int runs;
        int rounds;
        bool same_files;
        bool one_working_directory;
    };
    const std::vector<Case> cases = {
        {"pairs, the same display files, one BBS directory", 2, 50, true, true},
        {"pairs, the same display files, two working directories", 2, 50, true, false},
        {"triples, the same display files, one BBS directory", 3, 10, true, true},
        {"triples, the same display files, three working directories", 3, 10, true, false},
        {"pairs, files of their own, one directory", 2, 20, false, false},
    };
    for (const Case& c : cases) {
        const auto runs = static_cast<std::size_t>(c.runs);
        int mixed_sets = 0;
        for (int round = 0; round < c.rounds; ++round) {
            const std::string context = std::string(c.name) + ", round " + std::to_string(round);
            ScratchDir shared;
            std::array<ScratchDir, kVersions> homes;
            auto home_of = [&](std::size_t v) -> const ScratchDir& {
                return c.one_working_directory ? shared : homes[v];
            };
            std::array<lumeko_test::EachDisplay<std::string>, kVersions> paths;
            for (std::size_t v = 0; v < runs; ++v) {
                std::string config;
                for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
                    paths[v][i] = c.same_files ? kDisplayNames[i] : kOwnPrefixes[v] + kDisplayNames[i].substr(7);
                    config += shared.at(paths[v][i]) + "\r\n";
                }
                home_of(v).write("CONFIG.TAG", config);
                home_of(v).write(kTagFiles[v], kTaglines[v]);
            }
            lumeko_test::StartingLine start(c.runs);
            std::array<RunResult, kVersions> results;
            std::vector<std::thread> threads;
            for (std::size_t v = 0; v < runs; ++v) {
                threads.emplace_back([&, v] {
                    RunOptions options;
                    options.hold_after = lumeko_test::console_before(versions()[v],
                                                                     lumeko_test::kCreatingLines.front());
                    options.at_hold = [&](int pid) {
                        lumeko_test::wait_on_console(pid);
                        EXPECT_TRUE(start.arrive()) << context << ": another run never got there";
                    };
                    results[v] = lumeko_test::run_lumeko(home_of(v), {kTagFiles[v]}, options);
                });
            }
            for (std::thread& thread : threads) thread.join();
            for (std::size_t v = 0; v < runs; ++v) {
                const RunResult& result = results[v];
                EXPECT_TRUE(result.held) << context;
                EXPECT_EQ(result.status, 0) << context << "\n" << result.out;
                EXPECT_EQ(result.out, versions()[v].console) << context;
                EXPECT_EQ(result.err, "") << context;
            }
            lumeko_test::EachDisplay<int> shown{};
            for (std::size_t v = 0; v < runs; ++v) {
                for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
                    shown[i] = version_of(i, shared.read(paths[v][i]));
                    if (c.same_files) EXPECT_GE(shown[i], 0) << context << ": " << paths[v][i] << " is damaged";
                    else EXPECT_EQ(shown[i], static_cast<int>(v)) << context << ": " << paths[v][i];
                }
            }
            if (c.same_files && !lumeko_test::from_one_run(shown)) {
                ++mixed_sets;
                ADD_FAILURE() << context << ": the set is mixed: " << lumeko_test::runs_shown(shown);
            }
            const std::size_t display_files = c.same_files ? lumeko::kDisplayFileCount
                                                           : lumeko::kDisplayFileCount * runs;
            const std::size_t own_files = c.one_working_directory ? 1 + runs : 0;
            EXPECT_EQ(shared.listing().size(), display_files + own_files) << context;
            EXPECT_EQ(lumeko_test::stray_temporaries(shared), std::vector<std::string>{}) << context;
            if (HasFailure()) return;
        }
        std::cout << "[ figures  ] " << c.name << ": " << c.rounds << " rounds, " << mixed_sets << " mixed sets\n";
    }
}

// ---- the lock on a display directory --------------------------------------

// Another process holding a display directory locked, as a run of lumeko
// does while it replaces its set: a BBS utility, a stale run, or someone
// who may read the directory and means harm.
// `how`: LOCK_SH where another checkout's suite may hold the same
// directory at the same time.
class DirectoryHeld {
public:
    explicit DirectoryHeld(const std::string& path, int how = LOCK_EX)
        : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(flock(fd_, how | LOCK_NB), 0) << path;
    }
    ~DirectoryHeld() { close(fd_); }
    DirectoryHeld(const DirectoryHeld&) = delete;
    DirectoryHeld& operator=(const DirectoryHeld&) = delete;

private:
    int fd_;
};

std::string lock_given_up_line(const ScratchDir& dir, int seconds) {
    return "lumeko: " + dir.path() + ": another process has held the display directory for " + std::to_string(seconds) +
           " s; going on without it\n";
}

// A lock held for longer than the run waits must never stop the BBS: the
// run goes on without it, says so, and writes its set.
void expect_run_goes_on_without_the_lock(bool short_lock_wait, int seconds) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kTaglines[0], versions()[1]);
    const DirectoryHeld held(dir.path());
    RunOptions options;
    options.short_lock_wait = short_lock_wait;
    const RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, lock_given_up_line(dir, seconds));
    EXPECT_EQ(result.out, lumeko_test::console_waiting_for(versions()[0], {dir.path()})) << "told once, a second in";
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
        EXPECT_EQ(version_of(i, dir.read(kDisplayNames[i])), 0) << kDisplayNames[i];
    EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun);
}

TEST(DisplayLock, HeldPastTheLimitTheRunGoesOnAndSaysSo) {
    expect_run_goes_on_without_the_lock(true, LUMEKO_SHORT_LOCK_SECONDS);
}

// The limit of the program as shipped. Natively only: it is the one test
// that waits the full thirty seconds.
TEST(DisplayLock, TheShippedLimitIsThirtySeconds) {
#ifdef LUMEKO_EMULATOR
    GTEST_SKIP() << "the shortened limit covers this under an emulator";
#endif
    expect_run_goes_on_without_the_lock(false, 30);
}

// The break key and a termination signal end the wait at once, through the
// run's usual clean-up: the old set stays, nothing is left behind.
TEST(DisplayLock, BreakAndTerminationWhileWaiting) {
    for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        const std::string context = "signal " + std::to_string(signal_number);
        ScratchDir dir;
        lumeko_test::set_up_bbs_directory(dir, kTaglines[0], versions()[1]);
        const DirectoryHeld held(dir.path());
        const std::string shown = lumeko_test::console_through(versions()[0], lumeko_test::kCreatingLines.front());
        RunOptions options;
        options.hold_after = shown;
        options.at_hold = [&](int pid) {
            ASSERT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_clock_nanosleep, CLOCK_MONOTONIC))
                << context << ": the run never waited for the directory";
            lumeko_test::interrupt(pid, signal_number);
        };
        const RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
        ASSERT_TRUE(result.held) << context;
        EXPECT_EQ(result.status, status) << context;
        EXPECT_EQ(result.out, shown + (signal_number == SIGINT ? lumeko_test::kBreakLine : "")) << context;
        EXPECT_EQ(result.err, "") << context;
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
            EXPECT_EQ(version_of(i, dir.read(kDisplayNames[i])), 1) << context << ": " << kDisplayNames[i];
        EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun) << context;
    }
}

// What a display name holds is looked at only once its directory is
// locked, since up to then another run may replace it. A link to
// CONFIG.TAG put in the ASCII file's place while the run waits for the
// lock is refused as if it had been there all along, never replaced as
// the file it took the place of.
TEST(DisplayLock, TheDisplayNameIsLookedAtOnlyOnceLocked) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kTaglines[0], versions()[1]);
    const std::string configuration = dir.read("CONFIG.TAG");
    std::optional<DirectoryHeld> held(std::in_place, dir.path());
    RunOptions options;
    options.hold_after = lumeko_test::console_through(versions()[0], lumeko_test::kCreatingLines.front());
    options.at_hold = [&](int pid) {
        ASSERT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_clock_nanosleep, CLOCK_MONOTONIC))
            << "the run never waited for the directory";
        ASSERT_EQ(unlink(dir.at(kDisplayNames.front()).c_str()), 0);
        ASSERT_EQ(symlink("CONFIG.TAG", dir.at(kDisplayNames.front()).c_str()), 0);
        held.reset();
    };
    const RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
    ASSERT_TRUE(result.held);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.err, "lumeko: " + kDisplayNames.front() + ": the same file as CONFIG.TAG\n");
    EXPECT_EQ(dir.read("CONFIG.TAG"), configuration);
    char link[64] = {};
    EXPECT_EQ(readlink(dir.at(kDisplayNames.front()).c_str(), link, sizeof link - 1), 10) << "the link was replaced";
    for (std::size_t i = 1; i < lumeko::kDisplayFileCount; ++i)
        EXPECT_EQ(version_of(i, dir.read(kDisplayNames[i])), 1) << kDisplayNames[i];
}

// /dev holds only devices, which no other run's set can mix with, and any
// user may lock it: a display path there never waits for it, however long
// another process holds it.
TEST(DisplayLock, TheDeviceDirectoryIsNeverLocked) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kTaglines[0], versions()[1]);
    dir.write("CONFIG.TAG", lumeko_test::config_with(0, "/dev/null"));
    const DirectoryHeld held("/dev", LOCK_SH);
    RunOptions options;
    options.short_lock_wait = true;
    const RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    for (std::size_t i = 1; i < lumeko::kDisplayFileCount; ++i)
        EXPECT_EQ(version_of(i, dir.read(kDisplayNames[i])), 0) << kDisplayNames[i];
}

// The system lets a run's locks go however it dies: the next run does not
// wait (it would say so after thirty seconds), and the killed run leaves
// the old set and nothing else.
TEST(DisplayLock, KilledWhileHoldingItTheNextRunGoesAtOnce) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kTaglines[0], versions()[1]);
    RunOptions options;
    // Held before the last file, the others written and the locks taken.
    options.hold_after = lumeko_test::console_before(versions()[0], lumeko_test::kCreatingLines.back());
    options.at_hold = [](int pid) {
        lumeko_test::wait_on_console(pid);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
    };
    const RunResult killed = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
    ASSERT_TRUE(killed.held);
    EXPECT_EQ(killed.ending, lumeko_test::killed(SIGKILL));
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
        EXPECT_EQ(version_of(i, dir.read(kDisplayNames[i])), 1) << kDisplayNames[i];
    EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun);

    const RunResult next = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(next.err, "");
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
        EXPECT_EQ(version_of(i, dir.read(kDisplayNames[i])), 0) << kDisplayNames[i];
    EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun);
}

// ---- a set across two directories -----------------------------------------

// Two display directories beside the working directory, by the order every
// run locks them in: (device, inode).
struct TwoDirectories {
    std::string lower;
    std::string higher;
};

TwoDirectories two_directories(const ScratchDir& dir) {
    const std::array<std::string, 2> names = {"EAST", "WEST"};
    std::array<std::pair<dev_t, ino_t>, 2> keys{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        dir.make_dir(names[i]);
        struct stat st;
        EXPECT_EQ(stat(dir.at(names[i]).c_str(), &st), 0) << names[i];
        keys[i] = {st.st_dev, st.st_ino};
    }
    return keys[0] < keys[1] ? TwoDirectories{names[0], names[1]} : TwoDirectories{names[1], names[0]};
}

// Whether some process holds this directory locked: a lock the test could
// take is let go at once.
bool held_by_another(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// A set in two directories is locked in the order every run takes them in,
// whatever order CONFIG.TAG names them in: two nodes whose CONFIG.TAGs name
// the same two directories the other way round would otherwise each hold
// one and wait for the other until the limit broke it. With the directory
// that comes later held from outside and named first, the run waits for it
// already holding the other.
TEST(DisplayLock, TwoDirectoriesAreTakenInOneOrder) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kTaglines[0], versions()[1]);
    const TwoDirectories both = two_directories(dir);
    const auto paths = lumeko_test::paths_across(both.higher, both.lower);
    dir.write("CONFIG.TAG", lumeko_test::config_of(paths));
    std::optional<DirectoryHeld> held(std::in_place, dir.at(both.higher));
    RunOptions options;
    options.hold_after = lumeko_test::console_through(versions()[0], lumeko_test::kCreatingLines.front());
    options.at_hold = [&](int pid) {
        ASSERT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_clock_nanosleep, CLOCK_MONOTONIC))
            << "the run never waited for " << both.higher;
        EXPECT_TRUE(held_by_another(dir.at(both.lower))) << "the run waits without holding " << both.lower;
        held.reset();
    };
    const RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
    ASSERT_TRUE(result.held);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
        EXPECT_EQ(version_of(i, dir.read(paths[i])), 0) << paths[i];
}

// Each directory that holds the run up once it has waited a second is
// shown on the console, once, on a line of its own: the cron log tells
// which node directory was slow. The first is let go once its line is
// out; the second, tried then, is shown at once, and let go as the run
// writes its line.
TEST(DisplayLock, EachDirectoryHeldIsShownOnceOnTheConsole) {
    ScratchDir dir;
    lumeko_test::set_up_bbs_directory(dir, kTaglines[0], versions()[1]);
    const TwoDirectories both = two_directories(dir);
    const auto paths = lumeko_test::paths_across(both.higher, both.lower);
    dir.write("CONFIG.TAG", lumeko_test::config_of(paths));
    std::optional<DirectoryHeld> lower(std::in_place, dir.at(both.lower));
    std::optional<DirectoryHeld> higher(std::in_place, dir.at(both.higher));
    RunOptions options;
    options.hold_after = lumeko_test::console_through(versions()[0], lumeko_test::kCreatingLines.front()) +
                         lumeko_test::waiting_line(dir.at(both.lower));
    options.at_hold = [&](int pid) {
        ASSERT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_clock_nanosleep, CLOCK_MONOTONIC))
            << "the run never went on waiting for " << both.lower;
        lower.reset();
        // Its console is full up to here: its next line waits to be read.
        lumeko_test::wait_on_console(pid);
        higher.reset();
    };
    const RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
    ASSERT_TRUE(result.held) << result.out;
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, lumeko_test::console_waiting_for(versions()[0], {dir.at(both.lower), dir.at(both.higher)}));
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
        EXPECT_EQ(version_of(i, dir.read(paths[i])), 0) << paths[i];
}

// Two runs at the same moment whose CONFIG.TAGs name the two directories
// the other way round: neither waits out the limit (30 s, as shipped) for
// the other, and each writes its own set.
TEST(DisplayLock, TwoRunsNamingTwoDirectoriesTheOtherWayRound) {
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const std::string context = "round " + std::to_string(round);
        ScratchDir shared;
        const TwoDirectories both = two_directories(shared);
        const std::array<lumeko_test::EachDisplay<std::string>, 2> paths = {
            lumeko_test::paths_across(shared.at(both.higher), shared.at(both.lower)),
            lumeko_test::paths_across(shared.at(both.lower), shared.at(both.higher))};
        std::array<ScratchDir, 2> homes;
        for (std::size_t v = 0; v < homes.size(); ++v) {
            homes[v].write("CONFIG.TAG", lumeko_test::config_of(paths[v]));
            homes[v].write(kTagFiles[v], kTaglines[v]);
        }
        lumeko_test::StartingLine start(2);
        std::array<RunResult, 2> results;
        std::vector<std::thread> threads;
        for (std::size_t v = 0; v < homes.size(); ++v) {
            threads.emplace_back([&, v] {
                RunOptions options;
                options.hold_after = lumeko_test::console_before(versions()[v], lumeko_test::kCreatingLines.front());
                options.at_hold = [&](int pid) {
                    lumeko_test::wait_on_console(pid);
                    EXPECT_TRUE(start.arrive()) << context << ": the other run never got there";
                };
                results[v] = lumeko_test::run_lumeko(homes[v], {kTagFiles[v]}, options);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (std::size_t v = 0; v < homes.size(); ++v) {
            EXPECT_TRUE(results[v].held) << context;
            EXPECT_EQ(results[v].status, 0) << context << "\n" << results[v].out;
            EXPECT_EQ(results[v].err, "") << context << ": run " << v;
            for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
                EXPECT_EQ(version_of(i, lumeko_test::read_file(paths[v][i])), static_cast<int>(v))
                    << context << ": " << paths[v][i];
        }
        if (HasFailure()) return;
    }
}

}  // namespace
