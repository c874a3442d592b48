// SPDX-License-Identifier: MIT
// A display directory's lock on Windows, held from outside: the test takes
// the mutex another node's run would hold for the directory, named as
// every run names it, and lets it go when it chooses.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"
#include "support/starting_line.h"

namespace {

using lumeko_test::kDisplayNames;
using lumeko_test::ScratchDir;

const std::string kTagline = "Locked out of the BBS again, said the sysop's cat.\r\n";
const std::string kShown = "sysop's cat";

// A directory as every run keys its lock: its volume serial and file ID.
struct LockKey {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator<(const LockKey& other) const {
        return std::make_pair(volume, file) < std::make_pair(other.volume, other.file);
    }
};

LockKey key_of(const std::string& directory) {
    const HANDLE handle = CreateFileA(directory.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << directory;
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(handle, &info)) << directory;
    CloseHandle(handle);
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The name of the mutex a run holds for the directory, machine-wide.
std::wstring lock_name(const std::string& directory) {
    const LockKey key = key_of(directory);
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\lumeko-%08lx-%016llx",
                  static_cast<unsigned long>(key.volume), static_cast<unsigned long long>(key.file));
    return name;
}

// The directory's lock taken by this thread, as another node's run holds
// it, until let_go (on this thread too: a mutex is its owner thread's).
class HeldLock {
public:
    explicit HeldLock(const std::string& directory)
        : mutex_(CreateMutexW(nullptr, FALSE, lock_name(directory).c_str())) {
        EXPECT_NE(mutex_, nullptr) << directory;
        EXPECT_EQ(WaitForSingleObject(mutex_, 0), WAIT_OBJECT_0) << directory << " is locked already";
    }
    ~HeldLock() { let_go(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void let_go() {
        if (!mutex_) return;
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
        mutex_ = nullptr;
    }

private:
    HANDLE mutex_;
};

// Whether another process holds the directory's lock now: one this thread
// could take is let go at once.
bool held_by_another(const std::string& directory) {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, lock_name(directory).c_str());
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT;
}

std::string lock_given_up_line(const std::string& directory, int seconds) {
    return "lumeko: " + directory + ": another process has held the display directory for " + std::to_string(seconds) +
           " s; going on without it\r\n";
}

// Two display directories in dir, by the order every run locks them in.
struct TwoDirectories {
    std::string lower;
    std::string higher;
};

TwoDirectories two_directories(const ScratchDir& dir) {
    dir.make_dir("EAST");
    dir.make_dir("WEST");
    return key_of(dir.at("EAST")) < key_of(dir.at("WEST")) ? TwoDirectories{"EAST", "WEST"}
                                                           : TwoDirectories{"WEST", "EAST"};
}

// A lock another node holds for longer than the run waits never stops the
// BBS: the run waits its limit out, goes on without the lock, says so on
// standard error, and writes its set.
TEST(WindowsLocks, HeldPastTheLimitTheRunWaitsThenGoesOnAndSaysSo) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"));
    dir.write(lumeko_test::kTagFile, kTagline);
    const HeldLock held(dir.path());
    lumeko_test::RunOptions options;
    options.short_lock_wait = true;
    const auto started = std::chrono::steady_clock::now();
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}, options);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, lock_given_up_line(dir.path(), LUMEKO_SHORT_LOCK_SECONDS));
    // A load can only make the run later: it ended no sooner than its limit.
    EXPECT_GE(waited, std::chrono::seconds(LUMEKO_SHORT_LOCK_SECONDS)) << "the run did not wait for the lock";
    for (const std::string& name : kDisplayNames) EXPECT_NE(dir.read(name).find(kShown), std::string::npos) << name;
}

// A set in two directories is locked in the order every run takes them
// in, whatever order CONFIG.TAG names them in, or two nodes naming them
// the other way round would each hold one and wait for the other until
// the limit broke it. With the directory that comes later held from
// outside and named first, the run waits for it already holding the
// other, and once it is let go the run takes it within its limit.
TEST(WindowsLocks, TwoDirectoriesAreTakenInOneOrder) {
    ScratchDir dir;
    const TwoDirectories both = two_directories(dir);
    const std::string& lower = both.lower;
    const std::string& higher = both.higher;
    const lumeko_test::EachDisplay<std::string> paths = lumeko_test::paths_across(higher, lower);
    lumeko_test::write_bbs_directory(dir, {}, lumeko_test::config_of(paths));
    dir.write(lumeko_test::kTagFile, kTagline);

    HeldLock held(dir.at(higher));
    lumeko_test::RunResult result;
    std::atomic<bool> ended{false};
    std::thread run([&] {
        result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
        ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + lumeko_test::kGenerousWait;
    bool lower_held = false;
    while (!(lower_held = held_by_another(dir.at(lower))) && !ended && std::chrono::steady_clock::now() < deadline)
        Sleep(10);
    EXPECT_TRUE(lower_held) << "the run waits for " << higher << " without holding " << lower;
    held.let_go();
    run.join();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    for (const std::string& path : paths) EXPECT_NE(dir.read(path).find(kShown), std::string::npos) << path;
}

// Two nodes at the same moment whose CONFIG.TAGs name the two directories
// the other way round: neither waits out the limit (30 s, as shipped) for
// the other, and each writes its own set.
TEST(WindowsLocks, TwoRunsNamingTwoDirectoriesTheOtherWayRound) {
    const std::array<std::string, 2> taglines = {kTagline, "Two nodes and two directories in one order.\r\n"};
    const std::array<lumeko_test::CompleteRun, 2> complete = {lumeko_test::complete_run(taglines[0]),
                                                              lumeko_test::complete_run(taglines[1])};
    for (int round = 0; round < 10; ++round) {
        const std::string context = "round " + std::to_string(round);
        ScratchDir shared;
        const TwoDirectories both = two_directories(shared);
        const std::array<lumeko_test::EachDisplay<std::string>, 2> paths = {
            lumeko_test::paths_across(shared.at(both.higher), shared.at(both.lower)),
            lumeko_test::paths_across(shared.at(both.lower), shared.at(both.higher))};
        std::array<ScratchDir, 2> homes;
        for (std::size_t v = 0; v < homes.size(); ++v) {
            lumeko_test::write_bbs_directory(homes[v], {}, lumeko_test::config_of(paths[v]));
            homes[v].write(lumeko_test::kTagFile, taglines[v]);
        }
        lumeko_test::StartingLine start(2);
        lumeko_test::RunOptions options;
        options.before_going = [&] { EXPECT_TRUE(start.arrive()) << context << ": the other run never got made"; };
        std::array<lumeko_test::RunResult, 2> results;
        std::array<std::thread, 2> runs;
        for (std::size_t v = 0; v < 2; ++v)
            runs[v] = std::thread(
                [&, v] { results[v] = lumeko_test::run_lumeko(homes[v], {lumeko_test::kTagFile}, options); });
        for (std::thread& run : runs) run.join();
        for (std::size_t v = 0; v < 2; ++v) {
            EXPECT_EQ(results[v].status, 0) << context << ": " << results[v].out;
            EXPECT_EQ(results[v].err, "") << context << ": run " << v;
            for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
                EXPECT_EQ(lumeko_test::read_file(paths[v][i]), complete[v].files[i]) << context << ": " << paths[v][i];
        }
        if (HasFailure()) return;
    }
}

}  // namespace
