// SPDX-License-Identifier: MIT
// CONFIG.TAG checked without a run: each failure a run would meet, on the
// line its field starts on and in the words the run's own line on standard
// error gives (the built program is run on the same directory after the
// check, and its line must be among the findings), each display path's
// plan, and a BBS directory left exactly as it was. The check runs in a
// child of its own, in the directory and as the user each case needs.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/text_reader.h"
#include "phases/configuration_check.h"
#include "phases/run_state.h"
#include "support/bbs_directory.h"
#include "support/local_users.h"
#include "support/scratch.h"

namespace {

using lumeko_test::kBbsGroup;
using lumeko_test::kBbsUser;
using lumeko_test::kOtherUser;
using lumeko_test::kSysop;
using lumeko_test::RunOptions;
using lumeko_test::ScratchDir;

const std::string kTagFile = "lumeko.def";

// What the check said, one line each: "CONFIG.TAG:3: finding" and
// "PATH -> NAMES: plan", then whether a run would fail.
struct Checked {
    std::vector<std::string> findings;
    std::vector<std::string> plans;
    bool run_would_fail = false;
};

std::string plan_line(const lumeko::DisplayPathPlan& plan) {
    return plan.path + " -> " + plan.names + ": " + plan.plan;
}

// The check in a child, working in `dir`, as `as` (-1 for the test's own
// user), the tag file kept unwritten where it is there; what it found
// comes back line by line through a pipe, its standard output, as a run's
// is in run_lumeko; and its standard input is /dev/null, as a run's is.
Checked check_in(const ScratchDir& dir, int as) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        const int quiet = open("/dev/null", O_RDONLY);
        if (dup2(pipe_ends[1], STDOUT_FILENO) < 0 || quiet < 0 || dup2(quiet, STDIN_FILENO) < 0) _exit(124);
        if (as >= 0 && (setgroups(0, nullptr) != 0 || setgid(kBbsGroup) != 0 || setuid(static_cast<uid_t>(as)) != 0))
            _exit(126);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        std::optional<lumeko::platform::FileIdentity> tag_file;
        if (access(kTagFile.c_str(), F_OK) == 0) {
            lumeko::TextReader reader;
            reader.open_for_reading(kTagFile);
            tag_file = reader.opened_identity();
        }
        lumeko::RunState state;
        const lumeko::ConfigurationCheck check = lumeko::check_configuration(state, tag_file);
        std::string out;
        for (const lumeko::CheckFinding& finding : check.findings)
            out += "F" + finding.file + ":" + std::to_string(finding.line) + ": " + finding.text + "\n";
        for (const lumeko::DisplayPathPlan& plan : check.plans) out += "P" + plan_line(plan) + "\n";
        out += check.run_would_fail ? "fails\n" : "runs\n";
        const bool written = write(STDOUT_FILENO, out.data(), out.size()) == static_cast<ssize_t>(out.size());
        _exit(written ? 0 : 125);
    }
    close(pipe_ends[1]);
    std::string said;
    char block[4096];
    for (ssize_t got; (got = read(pipe_ends[0], block, sizeof block)) > 0;)
        said.append(block, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check's child ended " << status;
    Checked checked;
    for (std::size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = said.substr(at, end - at);
        if (line[0] == 'F') checked.findings.push_back(line.substr(1));
        else if (line[0] == 'P') checked.plans.push_back(line.substr(1));
        else checked.run_would_fail = line == "fails";
    }
    return checked;
}

void own_as(const std::string& path, uid_t user, gid_t group) {
    ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
}

// "$D" in a case's texts: the case's directory.
std::string in_dir(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir);
    return text;
}

std::vector<std::string> in_dir(std::vector<std::string> texts, const std::string& dir) {
    for (std::string& text : texts) text = in_dir(text, dir);
    return texts;
}

// ASCII as a Windows editor saves it as "Unicode" but with no mark in
// front: a NUL after each letter.
std::string ascii_as_unmarked_utf16(const std::string& text) {
    std::string bytes;
    for (const char letter : text) bytes += std::string{letter, '\0'};
    return bytes;
}

const std::string kNew = "create a new file";
const std::string kReplace = "replace a file, keeping owner and bits";
const std::string kDevice = "write a device in place";

// Each CONFIG.TAG and directory against the findings and plans, exactly;
// then a real run there, which must fail when the check says it would, with
// one of the failures found as its line.
TEST(ConfigurationCheck, EachFailureARunWouldMeetAndEachPlan) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        std::optional<std::string> config;  // nothing: no CONFIG.TAG
        std::function<void(const ScratchDir&)> set_up;
        bool needs_root;  // to give entries to other users, or to run as one
        int as;           // the user who checks and runs, -1 for the test's own
        std::vector<std::string> findings;
        std::vector<std::string> plans;
    };
    const auto nothing = [](const ScratchDir&) {};
    const std::vector<Case> cases = {
        {"no CONFIG.TAG",
         std::nullopt,
         nothing,
         false,
         -1,
         {"CONFIG.TAG:0: No such file or directory (looked in $D)"},
         {}},
        {"saved as UTF-16 without a mark: read as today, and why told",
         ascii_as_unmarked_utf16("TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n"),
         nothing,
         false,
         -1,
         {"CONFIG.TAG:0: looks like UTF-16 without a byte-order mark: save it with one, or as UTF-8",
          "CONFIG.TAG:2: the second display path (line 2) is empty"},
         {"TAGLINE.ASC -> $D/TAGLINE.ASC: " + kNew, " -> : refuse: the second display path (line 2) is empty",
          "TAGLINE.ANS -> $D/TAGLINE.ANS: " + kNew}},
        {"a CONFIG.TAG that ends before the third path",
         "TAGLINE.ASC\r\nTAGLINE.ANS\r\n",
         nothing,
         false,
         -1,
         {"CONFIG.TAG:3: ends before the third display path"},
         {"TAGLINE.ASC -> $D/TAGLINE.ASC: " + kNew, "TAGLINE.ANS -> $D/TAGLINE.ANS: " + kNew}},
        {"every path as usual, one file there already",
         "TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n",
         [](const ScratchDir& dir) { dir.write("tagline.ans", "yesterday's picture"); },
         false,
         -1,
         {},
         {"TAGLINE.ASC -> $D/TAGLINE.ASC: " + kNew, "TAGLINE.ANS -> $D/tagline.ans: " + kReplace,
          "TAGLINE.RIP -> $D/TAGLINE.RIP: " + kNew}},
        {"a refused character and an empty path",
         "TAG*LINE.ASC\r\n\r\nTAGLINE.RIP\r\n",
         nothing,
         false,
         -1,
         {"CONFIG.TAG:1: line 1: refused character asterisk (0x2a) at column 4 of \"TAG*LINE.ASC\"",
          "CONFIG.TAG:2: the second display path (line 2) is empty"},
         {"TAG*LINE.ASC -> : refuse: line 1: refused character asterisk (0x2a) at column 4 of \"TAG*LINE.ASC\"",
          " -> : refuse: the second display path (line 2) is empty", "TAGLINE.RIP -> $D/TAGLINE.RIP: " + kNew}},
        {"a missing directory, a path that names a directory",
         "TAGLINE.ASC\r\nTEXT/\r\n$D/nodir/TAGLINE.RIP\r\n",
         [](const ScratchDir& dir) { dir.make_dir("text"); },
         false,
         -1,
         {"CONFIG.TAG:2: path names a directory", "CONFIG.TAG:3: $D/nodir/TAGLINE.RIP: No such file or directory"},
         {"TAGLINE.ASC -> $D/TAGLINE.ASC: " + kNew, "TEXT/ -> : refuse: path names a directory",
          "$D/nodir/TAGLINE.RIP -> : refuse: $D/nodir/TAGLINE.RIP: No such file or directory"}},
        {"one file named twice, by its case and through a subdirectory",
         "TAGLINE.ASC\r\ntagline.asc\r\nTEXT/../TAGLINE.ASC\r\n",
         [](const ScratchDir& dir) { dir.make_dir("text"); },
         false,
         -1,
         {"CONFIG.TAG:2: the first and second display paths name the same file (tagline.asc)",
          "CONFIG.TAG:3: the first and third display paths name the same file (TEXT/../TAGLINE.ASC)"},
         {"TAGLINE.ASC -> $D/TAGLINE.ASC: " + kNew,
          "tagline.asc -> : refuse: the first and second display paths name the same file (tagline.asc)",
          "TEXT/../TAGLINE.ASC -> : refuse: the first and third display paths name the same file "
          "(TEXT/../TAGLINE.ASC)"}},
        {"a device, named by every path",
         "/dev/null\r\n/DEV/NULL\r\n/dev/null\r\n",
         nothing,
         false,
         -1,
         {},
         {"/dev/null -> /dev/null: " + kDevice, "/DEV/NULL -> /dev/null: " + kDevice,
          "/dev/null -> /dev/null: " + kDevice}},
        {"the system's links among the devices, to a device and to a pipe",
         "/dev/stdin\r\nTAGLINE.ANS\r\n/dev/stdout\r\n",
         nothing,
         false,
         -1,
         {"CONFIG.TAG:3: /dev/stdout: leads to a FIFO, not a file"},
         {"/dev/stdin -> /dev/stdin: " + kDevice, "TAGLINE.ANS -> $D/TAGLINE.ANS: " + kNew,
          "/dev/stdout -> /dev/stdout: refuse: /dev/stdout: leads to a FIFO, not a file"}},
        {"CONFIG.TAG and the tag file as display paths, and a link",
         "config.tag\r\nLUMEKO.DEF\r\nTAGLINE.RIP\r\n",
         [](const ScratchDir& dir) {
             dir.write(kTagFile, "A tagline\r\n");
             dir.write("elsewhere.rip", "");
             ASSERT_EQ(symlink("elsewhere.rip", dir.at("TAGLINE.RIP").c_str()), 0);
         },
         false,
         -1,
         {"CONFIG.TAG:1: config.tag: the same file as CONFIG.TAG",
          "CONFIG.TAG:2: LUMEKO.DEF: the same file as the tag file"},
         {"config.tag -> $D/CONFIG.TAG: refuse: config.tag: the same file as CONFIG.TAG",
          "LUMEKO.DEF -> $D/lumeko.def: refuse: LUMEKO.DEF: the same file as the tag file",
          "TAGLINE.RIP -> $D/TAGLINE.RIP: replace the link with a new file, leaving where it leads"}},
        {"the runner's own display file made read-only",
         "TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n",
         [](const ScratchDir& dir) {
             dir.write("TAGLINE.ANS", "the runner's picture");
             own_as(dir.at("TAGLINE.ANS"), kBbsUser, kBbsGroup);
             ASSERT_EQ(chmod(dir.at("TAGLINE.ANS").c_str(), 0444), 0);
         },
         true,
         static_cast<int>(kBbsUser),
         {"CONFIG.TAG:2: TAGLINE.ANS: Permission denied (it is read-only: chmod u+w '$D/TAGLINE.ANS')"},
         {"TAGLINE.ASC -> $D/TAGLINE.ASC: " + kNew,
          "TAGLINE.ANS -> $D/TAGLINE.ANS: refuse: TAGLINE.ANS: Permission denied (it is read-only: chmod u+w "
          "'$D/TAGLINE.ANS')",
          "TAGLINE.RIP -> $D/TAGLINE.RIP: " + kNew}},
        {"a read-only directory, and another's file the runner may write",
         "RO/TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n",
         [](const ScratchDir& dir) {
             dir.make_dir("ro");
             ASSERT_EQ(chmod(dir.at("ro").c_str(), 0555), 0);
             dir.write("TAGLINE.ANS", "the sysop's picture");
             own_as(dir.at("TAGLINE.ANS"), kSysop, kBbsGroup);
             ASSERT_EQ(chmod(dir.at("TAGLINE.ANS").c_str(), 0664), 0);
         },
         true,
         static_cast<int>(kBbsUser),
         {"CONFIG.TAG:1: RO/TAGLINE.ASC: Permission denied (cannot write in '$D/ro')"},
         {"RO/TAGLINE.ASC -> $D/ro/TAGLINE.ASC: refuse: RO/TAGLINE.ASC: Permission denied (cannot write in '$D/ro')",
          "TAGLINE.ANS -> $D/TAGLINE.ANS: rewrite the file in place, as a new one could not be given back to its "
          "owner",
          "TAGLINE.RIP -> $D/TAGLINE.RIP: " + kNew}},
        {"another user's entry in a world-writable directory, passed over and replaced by root",
         "PUB/TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n",
         [](const ScratchDir& dir) {
             dir.make_dir("pub");
             ASSERT_EQ(chmod(dir.at("pub").c_str(), 0777), 0);
             dir.write("pub/tagline.asc", "her picture");
             own_as(dir.at("pub/tagline.asc"), kOtherUser, kOtherUser);
         },
         true,
         -1,
         {"CONFIG.TAG:1: PUB/TAGLINE.ASC: not used: in a world-writable directory and owned by another user"},
         {"PUB/TAGLINE.ASC -> $D/pub/TAGLINE.ASC: " + kNew, "TAGLINE.ANS -> $D/TAGLINE.ANS: " + kNew,
          "TAGLINE.RIP -> $D/TAGLINE.RIP: " + kNew}},
        {"another user's entry in a sticky directory, which the BBS account may not replace",
         "TMP/TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n",
         [](const ScratchDir& dir) {
             dir.make_dir("tmp");
             ASSERT_EQ(chmod(dir.at("tmp").c_str(), 01777), 0);
             dir.write("tmp/TAGLINE.ASC", "her picture");
             own_as(dir.at("tmp/TAGLINE.ASC"), kOtherUser, kOtherUser);
         },
         true,
         static_cast<int>(kBbsUser),
         {"CONFIG.TAG:1: TMP/TAGLINE.ASC: not used: in a world-writable directory and owned by another user",
          "CONFIG.TAG:1: TMP/TAGLINE.ASC: not used: a file of another user holds the name"},
         {"TMP/TAGLINE.ASC -> $D/tmp/TAGLINE.ASC: refuse: TMP/TAGLINE.ASC: not used: a file of another user holds "
          "the name",
          "TAGLINE.ANS -> $D/TAGLINE.ANS: " + kNew, "TAGLINE.RIP -> $D/TAGLINE.RIP: " + kNew}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the rows that give entries away cannot be set up;
        // CI runs as root.
        if (c.needs_root && !root) continue;
        ScratchDir dir;
        // The BBS account reaches the directory and writes it, as its own.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        if (c.as >= 0) own_as(dir.path(), kBbsUser, kBbsGroup);
        if (c.config) dir.write("CONFIG.TAG", in_dir(*c.config, dir.path()));
        c.set_up(dir);
        if (!dir.exists(kTagFile)) dir.write(kTagFile, "A tagline\r\n");
        if (c.as >= 0)
            for (const char* file : {"CONFIG.TAG", "lumeko.def"})
                if (dir.exists(file)) own_as(dir.at(file), kBbsUser, kBbsGroup);

        const Checked checked = check_in(dir, c.as);
        EXPECT_EQ(checked.findings, in_dir(c.findings, dir.path()));
        EXPECT_EQ(checked.plans, in_dir(c.plans, dir.path()));

        RunOptions options;
        if (c.as >= 0) options = lumeko_test::as_bbs_account();
        const lumeko_test::RunResult run = lumeko_test::run_lumeko(dir, {}, options);
        EXPECT_EQ(checked.run_would_fail, run.status != 0) << run.err;
        if (run.status == 0) continue;
        bool found = false;
        for (const std::string& finding : checked.findings) {
            const std::string text = finding.substr(finding.find(": ") + 2);
            found = found || run.err == "lumeko: " + text + "\n" || run.err == "lumeko: CONFIG.TAG: " + text + "\n";
        }
        EXPECT_TRUE(found) << "the run said " << run.err;
    }
}

// Every entry of a directory and below, with what a write, a removal, a
// rename or a change of owner or bits would change.
void snapshot(const std::string& path, std::vector<std::string>& entries) {
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    const auto ns = [](const timespec& time) {
        return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
    };
    entries.push_back(path + " inode " + std::to_string(st.st_ino) + " size " + std::to_string(st.st_size) +
                      " modified " + ns(st.st_mtim) + " changed " + ns(st.st_ctim) + " mode " +
                      std::to_string(st.st_mode) + " owner " + std::to_string(st.st_uid));
    if (!S_ISDIR(st.st_mode)) return;
    DIR* listing = opendir(path.c_str());
    ASSERT_NE(listing, nullptr) << path;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) snapshot(path + "/" + name, entries);
}

std::vector<std::string> snapshot(const ScratchDir& dir) {
    std::vector<std::string> entries;
    snapshot(dir.path(), entries);
    return entries;
}

// A directory a run would change in every way it can: display files to
// replace, one named in other letters, a link to replace, a subdirectory,
// and a temporary left by a run killed before its install, which a run
// removes. The check finds nothing wrong, and changes nothing at all.
TEST(ConfigurationCheck, CreatesWritesAndRemovesNothing) {
    ScratchDir dir;
    dir.write("CONFIG.TAG", "TAGLINE.ASC\r\nTEXT/TAGLINE.ANS\r\nTAGLINE.RIP\r\n");
    dir.write(kTagFile, "A tagline\r\n");
    dir.write("tagline.asc", "yesterday's picture");
    dir.make_dir("text");
    dir.write("text/TAGLINE.ANS", "yesterday's picture");
    dir.write("old.rip", "");
    ASSERT_EQ(symlink("old.rip", dir.at("TAGLINE.RIP").c_str()), 0);
    // Of a run gone: a process id past the highest the kernel hands out.
    const std::string stale = ".lumeko-99999999-" + std::string(32, 'e') + "-1f-0.tmp";
    dir.write(stale, "half a picture");
    dir.write("text/" + stale, "half a picture");
    const std::vector<std::string> before = snapshot(dir);

    const Checked checked = check_in(dir, -1);
    EXPECT_EQ(checked.findings, std::vector<std::string>{});
    EXPECT_FALSE(checked.run_would_fail);
    EXPECT_EQ(snapshot(dir), before);
}

}  // namespace
