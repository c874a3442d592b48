// SPDX-License-Identifier: MIT
// What a sysop reads, kept as files: the console (standard output) and the
// line on standard error of each scenario below are tests/expected/NAME.stdout
// and NAME.stderr, byte for byte, so a change of wording is one reviewed
// diff. The scenario's scratch directory is written in them, and in its
// arguments, as @SCRATCH@ and the version as @VERSION@. With
// LUMEKO_WRITE_EXPECTED set (what `scripts/test --write-expected` does)
// the runs write the files anew instead, for `git diff` to show.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/local_users.h"
#include "support/scratch.h"

namespace {

using lumeko_test::ScratchDir;

const std::string kExpectedDir = LUMEKO_SOURCE_DIR "/tests/expected";
const std::string kScratchMark = "@SCRATCH@";
const std::string kVersionMark = "@VERSION@";

bool writing_anew() {
    const char* value = std::getenv("LUMEKO_WRITE_EXPECTED");
    return value && *value;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string shipped_example(const std::string& name) {
    return lumeko_test::read_file(LUMEKO_SOURCE_DIR "/examples/" + name);
}

// A one-line tag file draws its line every time, so the example's console
// is the same at every run.
std::string first_line_of(const std::string& text) { return text.substr(0, text.find("\r\n") + 2); }

// Words enough to fill the box's three rows and more.
std::string long_tagline() {
    std::string text = "When the BBS was a single line";
    while (text.size() < 260) text += " and the callers waited their turn";
    return text;
}

struct Scenario {
    const char* name;                                        // of its two files under tests/expected/
    std::vector<std::pair<std::string, std::string>> files;  // the BBS directory before the run
    std::vector<std::string> args;
    int status;
    // What else the directory is before the run (bits, owners, a lock held
    // by another process), and how the run is watched.
    std::function<void(const ScratchDir&, lumeko_test::RunOptions&)> prepare = {};
};

// The run as an account that owns the BBS directory and everything in it
// (root would be refused nothing), with these made read-only.
void owned_by_the_runner_but(const ScratchDir& dir, lumeko_test::RunOptions& options, const std::string& read_only) {
    if (geteuid() == 0) {
        const std::string command = "chown -R " + std::to_string(lumeko_test::kBbsUser) + ":" +
                                    std::to_string(lumeko_test::kBbsGroup) + " '" + dir.path() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        options = lumeko_test::as_bbs_account(options);
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.at(read_only).c_str(), &st), 0);
    ASSERT_EQ(chmod(dir.at(read_only).c_str(), st.st_mode & 0555), 0);
}

// Another node's run holding the BBS directory's lock until the run has
// shown that it waits for it.
void locked_by_another_process(const ScratchDir& dir, lumeko_test::RunOptions& options) {
    const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto held = std::shared_ptr<int>(new int(fd), [](int* lock) {
        if (*lock >= 0) close(*lock);
        delete lock;
    });
    // The console up to its first display file, from a run of the same
    // files that waits for nothing.
    ScratchDir unlocked;
    for (const char* name : {"CONFIG.TAG", "lumeko.def"}) unlocked.write(name, dir.read(name));
    const std::string unheld = lumeko_test::run_lumeko(unlocked, {}).out;
    const std::string first_file = lumeko_test::kCreatingLines.front();
    ASSERT_NE(unheld.find(first_file), std::string::npos) << unheld;
    options.hold_after = unheld.substr(0, unheld.find(first_file)) + first_file + lumeko_test::waiting_line(dir.path());
    options.at_hold = [held](int pid) {
        ASSERT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_clock_nanosleep, CLOCK_MONOTONIC));
        close(*held);
        *held = -1;
    };
}

std::vector<Scenario> scenarios() {
    const std::string config = "TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n";
    const std::pair<std::string, std::string> tagline = {"lumeko.def", "A tagline\r\n"};
    return {
        {"example-to-a-log",
         {{"CONFIG.TAG", shipped_example("CONFIG.TAG")}, {"lumeko.def", first_line_of(shipped_example("lumeko.def"))}},
         {},
         0},
        {"help", {}, {"--help"}, 0},
        {"version", {}, {"--version"}, 0},
        {"unknown-option", {tagline}, {"-x.def"}, 2},
        {"missing-bbs-directory", {tagline}, {"-C", kScratchMark + "/nodir"}, 1},
        {"missing-config", {tagline}, {}, 1},
        {"missing-tag-file", {{"CONFIG.TAG", config}}, {}, 1},
        {"empty-tag-file", {{"CONFIG.TAG", config}, {"lumeko.def", ""}}, {}, 1},
        {"short-config", {{"CONFIG.TAG", "TAGLINE.ASC\r\n"}, tagline}, {}, 1},
        {"empty-second-path", {{"CONFIG.TAG", "TAGLINE.ASC\r\n\r\nTAGLINE.RIP\r\n"}, tagline}, {}, 1},
        {"refused-character", {{"CONFIG.TAG", "A.ASC\t\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n"}, tagline}, {}, 1},
        {"line-too-long",
         {{"CONFIG.TAG", "TAGLINE.ASC\r\n" + std::string(32767, 'A') + "\r\nTAGLINE.RIP\r\n"}, tagline},
         {},
         1},
        // Named from the root, as most BBS setups do, so the directory
        // shows in the line.
        {"missing-display-directory",
         {{"CONFIG.TAG", "TAGLINE.ASC\r\n" + kScratchMark + "/nodir/TAGLINE.ANS\r\nTAGLINE.RIP\r\n"}, tagline},
         {},
         1},
        // The runner's own file, made read-only: the command names it by
        // its name on disk.
        {"read-only-display-file",
         {{"CONFIG.TAG", config}, tagline, {"tagline.ans", "An old picture\r\n"}},
         {},
         1,
         [](const ScratchDir& dir, lumeko_test::RunOptions& options) {
             owned_by_the_runner_but(dir, options, "tagline.ans");
         }},
        {"read-only-display-directory",
         {{"CONFIG.TAG", "TAGLINE.ASC\r\ngfx/TAGLINE.ANS\r\nTAGLINE.RIP\r\n"}, tagline, {"gfx/.keep", ""}},
         {},
         1,
         [](const ScratchDir& dir, lumeko_test::RunOptions& options) { owned_by_the_runner_but(dir, options, "gfx"); }},
        {"display-directory-locked", {{"CONFIG.TAG", config}, tagline}, {}, 0, locked_by_another_process},
        {"check-example",
         {{"CONFIG.TAG", shipped_example("CONFIG.TAG")}, {"lumeko.def", shipped_example("lumeko.def")}},
         {"--check"},
         0},
        // One line of each kind a check tells of, and a display file
        // there already.
        {"check-findings",
         {{"CONFIG.TAG", config},
          {"TAGLINE.ASC", "yesterday's picture"},
          {"tags.def",
           "Plain\r\n\r\n" + std::string(99, 'w').replace(40, 1, " ") + "\r\n" + long_tagline() +
               "\r\nSmile \xF0\x9F\x98\x80\r\nTab\there, bell\x07\r\n\xE2\x80\x8B\r\ncaf\x82\r\nna\x8Bve\r\n"}},
         {"--check", "tags.def"},
         3},
        {"check-missing-tag-file", {{"CONFIG.TAG", config}}, {"--check"}, 1},
    };
}

// The expected file of a scenario, or a failure that says how to make it.
std::string expected(const std::string& file_name) {
    const std::string path = kExpectedDir + "/" + file_name;
    if (FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
        return lumeko_test::read_file(path);
    }
    ADD_FAILURE() << path << " is missing: scripts/test --write-expected writes it";
    return "";
}

TEST(ExpectedOutput, EachScenarioShowsWhatItsFilesHold) {
    for (const Scenario& s : scenarios()) {
        // Below /tmp whatever TMPDIR says: the console breaks a line that
        // holds the path where the path's length puts the 80th column.
        ScratchDir dir("/tmp");
        for (const auto& [name, bytes] : s.files) {
            const std::size_t slash = name.rfind('/');
            if (slash != std::string::npos && !dir.exists(name.substr(0, slash))) dir.make_dir(name.substr(0, slash));
            dir.write(name, replaced(bytes, kScratchMark, dir.path()));
        }
        std::vector<std::string> args = s.args;
        for (std::string& arg : args) arg = replaced(arg, kScratchMark, dir.path());
        lumeko_test::RunOptions options;
        if (s.prepare) s.prepare(dir, options);
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, args, options);
        EXPECT_EQ(result.held, !options.hold_after.empty()) << s.name;
        EXPECT_EQ(result.status, s.status) << s.name;
        const auto as_kept = [&](const std::string& text) {
            return replaced(replaced(text, dir.path(), kScratchMark), LUMEKO_VERSION, kVersionMark);
        };
        const std::string name = s.name;
        if (writing_anew()) {
            lumeko_test::write_file(kExpectedDir + "/" + name + ".stdout", as_kept(result.out));
            lumeko_test::write_file(kExpectedDir + "/" + name + ".stderr", as_kept(result.err));
            continue;
        }
        EXPECT_EQ(as_kept(result.out), expected(name + ".stdout")) << s.name << ": standard output";
        EXPECT_EQ(as_kept(result.err), expected(name + ".stderr")) << s.name << ": standard error";
    }
}

// A file left from a scenario renamed or dropped would still read as one
// that is checked; written anew, such files go.
TEST(ExpectedOutput, EveryFileBelongsToAScenario) {
    std::set<std::string> known;
    for (const Scenario& s : scenarios()) {
        known.insert(std::string(s.name) + ".stdout");
        known.insert(std::string(s.name) + ".stderr");
    }
    DIR* listing = opendir(kExpectedDir.c_str());
    ASSERT_NE(listing, nullptr) << kExpectedDir;
    std::vector<std::string> strays;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && known.count(name) == 0) strays.push_back(name);
    }
    closedir(listing);
    for (const std::string& name : strays) {
        if (writing_anew()) std::remove((kExpectedDir + "/" + name).c_str());
        else ADD_FAILURE() << kExpectedDir << "/" << name << " belongs to no scenario";
    }
}

}  // namespace
