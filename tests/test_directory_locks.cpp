// SPDX-License-Identifier: MIT
// The display directories' lock as every system keeps it: each directory
// once whatever path names it, in the order of what it is, one deadline
// for all of them, and what the run is told. The system's three calls are
// stood in for by a double with a clock of its own, so a wait of thirty
// seconds takes none. What the real locks do between two runs is in
// posix/test_concurrency.cpp.

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_path.h"
#include "platform/directory_locks.h"
#include "support/scratch.h"

namespace {

using lumeko::platform::FileHandle;
using lumeko::platform::LockNews;
using lumeko::platform::LockTry;
using lumeko_test::ScratchDir;
using std::chrono::milliseconds;

// What another process does with one directory's lock, from the run's
// first try on.
struct Holder {
    enum class Kind { none, until, for_ever, refuses_locks, cannot_open } kind = Kind::none;
    milliseconds until{0};  // Kind::until: lets go at this time of the wait
};
const Holder kFree{};
Holder until(long long ms) { return {Holder::Kind::until, milliseconds(ms)}; }
const Holder kForEver{Holder::Kind::for_ever};
const Holder kRefusesLocks{Holder::Kind::refuses_locks};
const Holder kCannotOpen{Holder::Kind::cannot_open};

struct Told {
    LockNews news;
    std::size_t directory;  // in the order the directories are locked
    milliseconds at;
    bool operator==(const Told& other) const {
        return news == other.news && directory == other.directory && at == other.at;
    }
};

void PrintTo(const Told& told, std::ostream* out) {
    *out << (told.news == LockNews::given_up ? "given up on " : "still waiting for ") << told.directory << " at "
         << told.at.count() << " ms";
}

struct LockCase {
    const char* name;
    // For the directories in the order they are locked (of what they are,
    // whatever order their display files come in).
    std::vector<Holder> holders;
    milliseconds limit;
    std::vector<Told> told;
    std::vector<std::size_t> locked;  // held once the wait is over
    milliseconds waited;
};

// The calls of one system stood in for: each directory's lock as its
// holder has it, on a clock that moves only as the policy pauses.
class LockDouble {
public:
    // `order`: the directories' facts in the order they are to be locked.
    LockDouble(std::vector<lumeko::platform::DirectoryFacts> order, std::vector<Holder> holders)
        : order_(std::move(order)), holders_(std::move(holders)) {}

    lumeko::platform::LockCalls calls() {
        lumeko::platform::LockCalls calls;
        calls.open = [this](const lumeko::platform::HeldDirectory& directory) -> FileHandle {
            const std::size_t at = position(directory.facts());
            opened.push_back(at);
            if (holders_[at].kind == Holder::Kind::cannot_open) return lumeko::platform::kNoFile;
            return kFirstHandle + static_cast<FileHandle>(at);
        };
        calls.try_lock = [this](FileHandle lock) {
            const std::size_t at = static_cast<std::size_t>(lock - kFirstHandle);
            if (tried.empty() || tried.back() != at) tried.push_back(at);
            const Holder& holder = holders_[at];
            switch (holder.kind) {
            case Holder::Kind::until: return now_ >= holder.until ? LockTry::held : LockTry::busy;
            case Holder::Kind::for_ever: return LockTry::busy;
            case Holder::Kind::refuses_locks: return LockTry::cannot_lock;
            default: return LockTry::held;
            }
        };
        calls.let_go = [this](FileHandle lock) { let_go.push_back(static_cast<std::size_t>(lock - kFirstHandle)); };
        calls.now = [this] { return std::chrono::steady_clock::time_point(now_); };
        calls.pause = [this](milliseconds length) { now_ += length; };
        return calls;
    }

    milliseconds now() const { return now_; }

    std::vector<std::size_t> opened, tried, let_go;

private:
    static constexpr FileHandle kFirstHandle = 100;

    std::size_t position(const lumeko::platform::DirectoryFacts& facts) const {
        for (std::size_t i = 0; i < order_.size(); ++i)
            if (order_[i].same_directory(facts)) return i;
        ADD_FAILURE() << "a directory that holds no display file was opened";
        return 0;
    }

    std::vector<lumeko::platform::DirectoryFacts> order_;
    std::vector<Holder> holders_;
    milliseconds now_{0};
};

std::vector<std::size_t> all_but(std::size_t count, const std::vector<std::size_t>& left_out) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < count; ++i)
        if (std::find(left_out.begin(), left_out.end(), i) == left_out.end()) kept.push_back(i);
    return kept;
}

TEST(DirectoryLocks, EachDirectoryOnceInItsOrderUnderOneDeadline) {
    const milliseconds kThirty{30'000};
    const LockCase cases[] = {
        {"free directories are all locked at once", {kFree, kFree, kFree}, kThirty, {}, {0, 1, 2}, milliseconds(0)},
        {"a directory held for a while is waited for, untold under a second",
         {until(400), kFree},
         kThirty,
         {},
         {0, 1},
         milliseconds(400)},
        {"after a second of waiting in all, each directory still held is told, once",
         {until(700), until(1600), until(2500)},
         kThirty,
         {{LockNews::still_waiting, 1, milliseconds(1000)}, {LockNews::still_waiting, 2, milliseconds(1600)}},
         {0, 1, 2},
         milliseconds(2500)},
        {"a directory free by the time the run reaches it is not told",
         {until(1500), until(1200), kFree},
         kThirty,
         {{LockNews::still_waiting, 0, milliseconds(1000)}},
         {0, 1, 2},
         milliseconds(1500)},
        {"one deadline for every directory, not one each",
         {until(20'000), kForEver, kForEver},
         kThirty,
         {{LockNews::still_waiting, 0, milliseconds(1000)},
          {LockNews::still_waiting, 1, milliseconds(20'000)},
          {LockNews::given_up, 1, kThirty},
          {LockNews::given_up, 2, kThirty}},
         {0},
         kThirty},
        {"the limit is the run's",
         {kForEver},
         milliseconds(2000),
         {{LockNews::still_waiting, 0, milliseconds(1000)}, {LockNews::given_up, 0, milliseconds(2000)}},
         {},
         milliseconds(2000)},
        {"a directory that refuses locks stays unlocked, untold",
         {kRefusesLocks, kFree},
         kThirty,
         {},
         {1},
         milliseconds(0)},
        {"a directory that cannot be opened to lock is never tried",
         {kCannotOpen, kFree},
         kThirty,
         {},
         {1},
         milliseconds(0)},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::size_t count = c.holders.size();
        // Made one after another, so the display files' order below is not
        // already the order of what the directories are.
        std::vector<lumeko::platform::Location> files;
        for (std::size_t i = 0; i < count; ++i) dir.make_dir("d" + std::to_string(i));
        for (std::size_t i = count; i-- > 0;)
            files.push_back(
                lumeko::resolve_path(dir.at("d" + std::to_string(i) + "/LUMEKO.ASC"), lumeko::FinalLink::kept));
        // The same directory again, by a path of other words.
        files.push_back(lumeko::resolve_path(dir.at("d0/../d0/LUMEKO.ANS"), lumeko::FinalLink::kept));

        std::vector<std::pair<lumeko::platform::DirectoryFacts, std::string>> order;
        for (std::size_t i = 0; i < count; ++i) order.emplace_back(files[i].directory.facts(), files[i].directory_path);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return std::make_pair(a.first.device, a.first.inode) < std::make_pair(b.first.device, b.first.inode);
        });
        std::vector<lumeko::platform::DirectoryFacts> facts;
        for (const auto& entry : order) facts.push_back(entry.first);
        LockDouble double_calls(facts, c.holders);

        std::vector<const lumeko::platform::Location*> display_files;
        for (const lumeko::platform::Location& file : files) display_files.push_back(&file);
        std::vector<Told> told;
        std::vector<std::size_t> let_go_before_return;
        {
            const lumeko::platform::DirectoryLocks locks = lumeko::platform::lock_directories(
                display_files, c.limit,
                [&](LockNews news, const std::string& path) {
                    std::size_t at = 0;
                    while (at < order.size() && order[at].second != path) ++at;
                    told.push_back({news, at, double_calls.now()});
                },
                double_calls.calls());
            EXPECT_EQ(locks.count(), c.locked.size());
            let_go_before_return = double_calls.let_go;
        }

        std::vector<std::size_t> each_once = double_calls.opened;
        std::sort(each_once.begin(), each_once.end());
        EXPECT_EQ(each_once, all_but(count, {})) << "each directory opened once";
        std::vector<std::size_t> cannot_open;
        for (std::size_t i = 0; i < count; ++i)
            if (c.holders[i].kind == Holder::Kind::cannot_open) cannot_open.push_back(i);
        EXPECT_EQ(double_calls.tried, all_but(count, cannot_open)) << "tried in order, each until it is done";
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(double_calls.now(), c.waited);
        std::sort(let_go_before_return.begin(), let_go_before_return.end());
        std::vector<std::size_t> not_locked = all_but(count, c.locked);
        not_locked.erase(std::remove_if(not_locked.begin(), not_locked.end(),
                                        [&](std::size_t i) { return c.holders[i].kind == Holder::Kind::cannot_open; }),
                         not_locked.end());
        EXPECT_EQ(let_go_before_return, not_locked) << "what was not locked is let go at once";
        std::vector<std::size_t> all_let_go = double_calls.let_go;
        std::sort(all_let_go.begin(), all_let_go.end());
        EXPECT_EQ(all_let_go, all_but(count, cannot_open)) << "every lock let go once the locks go";
    }
}

}  // namespace
