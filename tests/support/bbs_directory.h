// SPDX-License-Identifier: MIT
#pragma once
// A BBS text directory as a sysop sets it up for the tests that try to
// break a run: CONFIG.TAG naming the display files beside it, a tag file,
// and the bytes each display file holds after a complete run, so that a
// test can tell a whole picture (old or new) from a damaged one.

#ifndef _WIN32
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "phases/display_files.h"
#include "support/scratch.h"

namespace lumeko_test {

// Something of each display file, row by row of lumeko::kDisplayFiles.
template <typename T>
using EachDisplay = std::array<T, lumeko::kDisplayFileCount>;
// Builds one of each from its row.
template <typename Make>
auto each_display(Make make) {
    EachDisplay<decltype(make(lumeko::kDisplayFiles[0]))> each;
    for (std::size_t i = 0; i < each.size(); ++i) each[i] = make(lumeko::kDisplayFiles[i]);
    return each;
}

// TAGLINE.ASC and so on, as a sysop names them.
inline const EachDisplay<std::string> kDisplayNames = each_display(
    [](const lumeko::DisplayFileRow& row) { return "TAGLINE." + std::string(row.extension); });
// What the run announces before each display file.
inline const EachDisplay<std::string> kCreatingLines = each_display(
    [](const lumeko::DisplayFileRow& row) { return std::string(row.creating_line) + "\r\n"; });
// Whether the display files all came from one run (each the number of
// the run it came from, -1 for none), and, if not, which came from which.
inline bool from_one_run(const EachDisplay<int>& shown) {
    for (const int run : shown)
        if (run != shown.front()) return false;
    return true;
}
inline std::string runs_shown(const EachDisplay<int>& shown) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i)
        text += (i == 0 ? "" : ", ") + kDisplayNames[i] + " from run " + std::to_string(shown[i]);
    return text;
}

// The one written last, once all the others are done.
inline constexpr std::size_t kLastDisplay = lumeko::kDisplayFileCount - 1;
// Paths given in CONFIG.TAG for some rows instead of the usual names.
using PathsGiven = std::vector<std::pair<std::size_t, std::string>>;
inline const std::string* path_given(const PathsGiven& given, std::size_t row) {
    for (const auto& [at, path] : given)
        if (at == row) return &path;
    return nullptr;
}
// CONFIG.TAG naming the display files beside it, but for the paths given.
inline std::string config_with(const PathsGiven& given) {
    std::string config;
    for (std::size_t i = 0; i < kDisplayNames.size(); ++i) {
        const std::string* path = path_given(given, i);
        config += (path ? *path : kDisplayNames[i]) + "\r\n";
    }
    return config;
}
inline std::string config_with(std::size_t row, const std::string& path) { return config_with({{row, path}}); }
// A CONFIG.TAG of these first fields, then the usual names of the rest.
inline std::string with_the_rest(const std::string& config, std::size_t fields) {
    std::string whole = config;
    for (std::size_t i = fields; i < kDisplayNames.size(); ++i) whole += kDisplayNames[i] + "\r\n";
    return whole;
}
// The usual names of the rows whose paths were not given.
inline std::vector<std::string> names_but(const PathsGiven& given) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kDisplayNames.size(); ++i)
        if (!path_given(given, i)) names.push_back(kDisplayNames[i]);
    return names;
}
// CONFIG.TAG naming them all in this directory ("TEXT/TAGLINE.ASC" ...),
// each line ended as given.
inline std::string config_in(const std::string& directory, const std::string& line_end = "\r\n") {
    std::string config;
    for (const std::string& name : kDisplayNames) config += directory + name + line_end;
    return config;
}
// The paths a CONFIG.TAG gives for a set across two directories: the
// first display file in `first`, the others in `rest`.
inline EachDisplay<std::string> paths_across(const std::string& first, const std::string& rest) {
#ifdef _WIN32
    const std::string separator = "\\";
#else
    const std::string separator = "/";
#endif
    EachDisplay<std::string> paths;
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
        paths[i] = (i == 0 ? first : rest) + separator + kDisplayNames[i];
    return paths;
}
// CONFIG.TAG naming exactly these paths.
inline std::string config_of(const EachDisplay<std::string>& paths) {
    std::string config;
    for (const std::string& path : paths) config += path + "\r\n";
    return config;
}
// The names a directory lists after a run: the display files and these.
inline std::vector<std::string> listing_with(std::vector<std::string> others) {
    others.insert(others.end(), kDisplayNames.begin(), kDisplayNames.end());
    std::sort(others.begin(), others.end());
    return others;
}
inline const std::string kConfigTag = [] {
    std::string config;
    for (const std::string& name : kDisplayNames) config += name + "\r\n";
    return config;
}();
inline const std::string kTagFile = "TAGS.TXT";
// What a BBS directory holds after a clean run: CONFIG.TAG, the tag file
// and the display files.
inline constexpr std::size_t kFilesAfterARun = lumeko::kDisplayFileCount + 2;
inline const std::string kBreakLine = "*Break*\r\n";
// How the system ends the sysop's line on standard error, and what it
// calls a file that is not there.
#ifdef _WIN32
inline const std::string kErrorLineEnd = "\r\n";
inline const std::string kNoSuchFile = "File not found";
#else
inline const std::string kErrorLineEnd = "\n";
inline const std::string kNoSuchFile = "No such file or directory";
#endif
inline const std::string kErrorLines =
    "Error opening file, make sure that all files you are trying to use\r\n"
    "Exist! :------)\r\n";

// What a run's console said it counted and chose, as shown (each empty
// when the run never got that far).
struct ShownChoice {
    std::string count;
    std::string tagline;
};

inline ShownChoice choice_shown(const std::string& out) {
    const std::string counting = "Choosing Random Tag From ", showing = "Tagline Is: ";
    ShownChoice shown;
    const std::size_t from = out.find(counting);
    if (from == std::string::npos) return shown;
    const std::size_t count_at = from + counting.size();
    shown.count = out.substr(count_at, out.find(' ', count_at) - count_at);
    const std::size_t tagline = out.find(showing, count_at);
    if (tagline == std::string::npos) return shown;
    const std::size_t tagline_at = tagline + showing.size();
    shown.tagline = out.substr(tagline_at, out.find("\r\n", tagline_at) - tagline_at);
    return shown;
}

// CONFIG.TAG naming the display files beside it (or the one given) and,
// unless empty, each display file as an earlier run left it. The tag file
// is the test's own.
inline void write_bbs_directory(const ScratchDir& dir, const EachDisplay<std::string>& pictures = {},
                                const std::string& config = kConfigTag) {
    dir.write("CONFIG.TAG", config);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (!pictures[i].empty()) dir.write(kDisplayNames[i], pictures[i]);
}

// Each display file holding these bytes, as a run before the test left it.
inline EachDisplay<std::string> pictures_of(const std::string& bytes) {
    return each_display([&](const lumeko::DisplayFileRow&) { return bytes; });
}

// The display files and the console of one complete run.
struct CompleteRun {
    EachDisplay<std::string> files;
    std::string console;
};

// Runs lumeko to the end in a directory of its own, on a tag file holding
// these bytes.
inline CompleteRun complete_run(const std::string& tag_file_bytes) {
    ScratchDir dir;
    write_bbs_directory(dir);
    dir.write(kTagFile, tag_file_bytes);
    RunResult result = run_lumeko(dir, {kTagFile});
    EXPECT_EQ(result.status, 0) << result.out;
    CompleteRun run;
    for (std::size_t i = 0; i < run.files.size(); ++i) run.files[i] = dir.read(kDisplayNames[i]);
    run.console = result.out;
    return run;
}

// CONFIG.TAG, the tag file, and the display files as an earlier run left them.
inline void set_up_bbs_directory(const ScratchDir& dir, const std::string& tag_file_bytes, const CompleteRun& earlier) {
    write_bbs_directory(dir, earlier.files);
    dir.write(kTagFile, tag_file_bytes);
}

#ifndef _WIN32
// For a run held at its console: waits until it really sleeps in its
// console write, past whatever file work came before.
inline void wait_on_console(int pid) {
    ASSERT_TRUE(wait_until_blocked(pid, SYS_write, STDOUT_FILENO)) << "the run never waited on its console";
}

// Sends a signal to a run held at a blocking call and waits until it has
// been delivered, so that it cuts that call short before the test lets the
// run go on (reading its console would otherwise let the write finish).
inline void interrupt(int pid, int signal_number) {
    ASSERT_EQ(kill(pid, signal_number), 0);
    ASSERT_TRUE(wait_until_delivered(pid)) << "signal " << signal_number << " never delivered";
}

// Every signal a run notes and ends on through its clean-up, with 128 + its
// number as the exit status, however it comes: each one whose default
// action would end it, and the real-time ones.
// Whether a process here can send the signal at all: qemu-user keeps the
// last real-time signals for itself, and refuses to send them (EINVAL).
// Sent to this process with the signal blocked, then taken back.
inline bool can_be_sent(int number) {
    sigset_t one, before;
    sigemptyset(&one);
    sigaddset(&one, number);
    pthread_sigmask(SIG_BLOCK, &one, &before);
    const bool sent = kill(getpid(), number) == 0;
    if (sent) {
        const timespec now{0, 0};
        sigtimedwait(&one, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return sent;
}

inline std::vector<int> signals_always_noted() {
    std::vector<int> numbers = {SIGHUP,    SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                                SIGSTKFLT, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        if (can_be_sent(number)) numbers.push_back(number);
    return numbers;
}

// And those a fault raises, which are noted when another process sends
// them (kill gives them an si_code of 0, never a fault's; a signal a
// tracer brings with a system call has the kernel's, as a fault has).
inline std::vector<int> noted_signals() {
    std::vector<int> numbers = signals_always_noted();
    numbers.insert(numbers.end(), {SIGBUS, SIGTRAP, SIGSYS, SIGSEGV, SIGFPE, SIGILL});
    return numbers;
}

#endif

// The console of a complete run up to, not including, the first `text`.
inline std::string console_before(const CompleteRun& run, const std::string& text) {
    std::size_t at = run.console.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return run.console.substr(0, at);
}

inline std::string console_through(const CompleteRun& run, const std::string& text) {
    return console_before(run, text) + text;
}

// The console line of a run that has waited a second for the lock on this
// display directory, held by another process: broken every 80 columns as
// the console breaks a long line, since a scratch path is long.
inline std::string waiting_line(const std::string& directory) {
    const std::string text = "Waiting for the lock on " + directory + " (held by another process)...";
    std::string shown;
    for (std::size_t at = 0; at < text.size(); at += 80) shown += text.substr(at, 80) + "\r\n";
    return shown;
}

// The console of a complete run that waited for these directories, in
// turn, before its first display file.
inline std::string console_waiting_for(const CompleteRun& run, const std::vector<std::string>& directories) {
    std::string console = run.console;
    std::size_t at = console.find(kCreatingLines.front());
    EXPECT_NE(at, std::string::npos);
    at += kCreatingLines.front().size();
    for (const std::string& directory : directories) {
        console.insert(at, waiting_line(directory));
        at += waiting_line(directory).size();
    }
    return console;
}

// Names of temporary display files left anywhere under the directory.
inline std::vector<std::string> stray_temporaries(const ScratchDir& dir, const std::string& subdir = "") {
    std::vector<std::string> found;
    for (const std::string& name : dir.listing(subdir)) {
        const std::string path = subdir.empty() ? name : subdir + "/" + name;
        if (name.rfind(".lumeko-", 0) == 0) found.push_back(path);
        std::vector<std::string> inner = stray_temporaries(dir, path);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

}  // namespace lumeko_test
