// SPDX-License-Identifier: MIT
// How a display file that already exists is replaced, in the cases a BBS
// machine really has: second names (hard links) of the file, a file the
// BBS account may write but not own, written in place while signals come,
// and the faults of file systems that are hard to make for real (made with
// strace, which makes one system call fail or bring a signal with it).

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/local_users.h"
#include "support/scratch.h"
#include "support/strace.h"

namespace {

using lumeko_test::kDisplayNames;
using lumeko_test::kTagFile;
using lumeko_test::RunOptions;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

using lumeko_test::kBbsGroup;
using lumeko_test::kBbsUser;
using lumeko_test::kSysop;
using lumeko_test::status_of;
using lumeko_test::strace_path;
using lumeko_test::under_strace;
const std::string kTaglines = "Only one tagline today\r\n";
const std::string kOldPicture = "the old picture\r\n";

// The three display files of a complete run on kTaglines, the one line of
// which every run draws.
const lumeko_test::CompleteRun& new_run() {
    static const lumeko_test::CompleteRun run = lumeko_test::complete_run(kTaglines);
    return run;
}

RunOptions as_bbs_account() {
    RunOptions options;
    options.deadline_seconds = 60;
    return lumeko_test::as_bbs_account(options);
}

// A BBS directory of root and the bbs group, which the BBS account may
// write through its group, with TAGLINE.ASC as the sysop left it.
void set_up_shared_bbs_directory(const ScratchDir& dir, uid_t owner, mode_t mode) {
    lumeko_test::write_bbs_directory(dir);
    dir.write(kTagFile, kTaglines);
    dir.write("TAGLINE.ASC", kOldPicture);
    ASSERT_EQ(chown(dir.at("TAGLINE.ASC").c_str(), owner, kBbsGroup), 0);
    ASSERT_EQ(chmod(dir.at("TAGLINE.ASC").c_str(), mode), 0);
    ASSERT_EQ(chown(dir.path().c_str(), 0, kBbsGroup), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0775), 0);
}

// A display file with a second name is never rewritten in place, where the
// other name would change too: it gets a new inode, or is refused where the
// new one could not be given back to its owner. A set-id program linked at
// a display path never gives a set-id picture. Links made by root in the
// setup, whatever the host's fs.protected_hardlinks.
TEST(DisplayReplacement, SecondNamesKeepTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as other users";
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool bbs_account;  // run as the BBS account, else as root
        int status;
        std::string error_line;
        mode_t new_mode;  // of the new TAGLINE.ASC when written
    };
    const std::vector<Case> cases = {
        {"root run, a second name of a set-id program", 0, 04755, false, 0, "", 0755},
        {"BBS account, its own file", kBbsUser, 0644, true, 0, "", 0644},
        {"BBS account, a root:bbs 0664 file it cannot give back", 0, 0664, true, 1,
         "lumeko: TAGLINE.ASC: has 2 hard links, and a new file for this name alone could not be given back to "
         "its owner\n",
         0},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        set_up_shared_bbs_directory(dir, c.owner, c.mode);
        ASSERT_EQ(link(dir.at("TAGLINE.ASC").c_str(), dir.at("OTHER.ASC").c_str()), 0);
        const ino_t inode = status_of(dir.at("TAGLINE.ASC")).st_ino;
        RunOptions options = c.bbs_account ? as_bbs_account() : RunOptions{};
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, c.error_line) << c.name;
        EXPECT_EQ(dir.read("OTHER.ASC"), kOldPicture) << c.name << ": the other name changed";
        const struct stat other = status_of(dir.at("OTHER.ASC"));
        EXPECT_EQ(other.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(other.st_uid, c.owner) << c.name;
        const struct stat st = status_of(dir.at("TAGLINE.ASC"));
        if (c.status == 0) {
            EXPECT_NE(st.st_ino, inode) << c.name;
            EXPECT_EQ(dir.read("TAGLINE.ASC"), new_run().files[lumeko::ascii_display]) << c.name;
            EXPECT_EQ(st.st_mode & 07777, c.new_mode) << c.name;
            EXPECT_EQ(st.st_uid, c.owner) << c.name;
        } else {
            EXPECT_EQ(st.st_ino, inode) << c.name;
            EXPECT_EQ(dir.read("TAGLINE.ASC"), kOldPicture) << c.name;
        }
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
    }
}

// The BBS account rewrites the sysop's group-writable TAGLINE.ASC in place.
// A signal that comes with each step of that rewrite (the new bytes written
// over the old, the file cut to their length, the sync) is acted on only
// once the file is whole: the run ends as that signal says, with the new
// picture in place, never an emptied or half-old file.
TEST(DisplayReplacement, SignalsDuringAnInPlaceRewrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as the BBS account";
    const std::string strace = strace_path();
    if (strace.empty()) GTEST_SKIP() << "needs strace, natively";
    struct Signal {
        const char* name;
        int status;
    };
    const std::vector<Signal> signals = {{"SIGTERM", 143}, {"SIGINT", 130}, {"SIGHUP", 129}};
    struct Step {
        std::string call;
        int nth;  // the rewrite's own call among the run's calls of it
    };
    // Only the in-place rewrite makes the first two calls. The other files
    // are synced before any file of the set goes into place: the rewrite's
    // sync comes after theirs.
    const std::vector<Step> steps = {{"pwrite64", 1}, {"ftruncate", 1}, {"fsync", int{lumeko::kDisplayFileCount}}};
    for (const Step& step : steps) {
        for (const Signal& s : signals) {
            const std::string context = std::string(s.name) + " with " + step.call;
            ScratchDir dir;
            set_up_shared_bbs_directory(dir, kSysop, 0664);
            const ino_t inode = status_of(dir.at("TAGLINE.ASC")).st_ino;
            RunOptions options = as_bbs_account();
            options.run_under = under_strace(strace, step.call,
                                             std::string("signal=") + s.name + ":when=" + std::to_string(step.nth));
            const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
            EXPECT_EQ(result.status, s.status) << context << ": " << result.err;
            EXPECT_EQ(status_of(dir.at("TAGLINE.ASC")).st_ino, inode) << context << ": not in place";
            EXPECT_TRUE(dir.read("TAGLINE.ASC") == new_run().files[lumeko::ascii_display])
                << context << ": not the whole new picture";
            EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << context;
        }
    }
}

// An access control list as the system keeps it in a file's extended
// attribute: a version, then entries of tag, permissions and id, sorted.
std::string access_list(const std::vector<std::array<std::uint32_t, 3>>& entries) {
    std::string bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

// A sysop who lets one node account read the picture through an access
// control list, and nobody else of the group: a root run keeps the list on
// the new file, so the group gains nothing and the node still reads it.
TEST(DisplayReplacement, AccessControlListKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    constexpr std::uint32_t kNodeAccount = 4646;
    const std::string list = access_list({{0x01, 6, kNoId},         // the owner: read and write
                                          {0x02, 4, kNodeAccount},  // the node account: read
                                          {0x04, 0, kNoId},         // the owning group: nothing
                                          {0x10, 4, kNoId},         // the mask
                                          {0x20, 0, kNoId}});       // others: nothing
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of(kOldPicture));
    dir.write(kTagFile, kTaglines);
    ASSERT_EQ(chown(dir.at("TAGLINE.ASC").c_str(), kBbsUser, kBbsGroup), 0);
    if (setxattr(dir.at("TAGLINE.ASC").c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "no access control lists on this file system";
    const ino_t inode = status_of(dir.at("TAGLINE.ASC")).st_ino;
    const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile});
    EXPECT_EQ(result.status, 0) << result.err;
    const struct stat st = status_of(dir.at("TAGLINE.ASC"));
    EXPECT_NE(st.st_ino, inode) << "replaced, not rewritten";
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the mask as the group bits, as the list says";
    std::string kept(256, '\0');
    const ssize_t size = getxattr(dir.at("TAGLINE.ASC").c_str(), "system.posix_acl_access", kept.data(), kept.size());
    ASSERT_GE(size, 0) << "the list was dropped";
    kept.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(kept, list);
}

// File systems that refuse a step of the replacement, made with the test
// build's disk that fails on demand or with strace: every step has a way
// on, and where none is left the old pictures stay. A temporary that
// cannot be given a name (no /proc for a run that is not root, on kernels
// before 6.10) is copied to a named one, unless the disk is full; where
// permission bits or owners cannot be given (FAT through FUSE), a new file
// with what the mount gives is fine if the old one had just that.
TEST(DisplayReplacement, EveryStepHasAWayOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    const std::string strace = strace_path();
    struct Case {
        const char* name;
        std::string disk_faults;  // for the disk that fails on demand, or
        std::string call;         // the system call strace makes fail
        std::string error;        // and how
        bool old_files;           // display files there before the run
        uid_t owner;              // theirs
        mode_t mode;
        int status;
        std::string error_line;  // "{dir}" for the directory
    };
    const std::vector<Case> cases = {
        {"no name for the temporary", "no-link", "", "", true, kBbsUser, 0640, 0, ""},
        {"no name for the temporary, new files", "no-link", "", "", false, 0, 0, 0, ""},
        {"no name for the temporary: the disk is full", "link-full", "", "", true, kBbsUser, 0640, 1,
         "lumeko: cannot create a file in {dir}: No space left on device\n"},
        {"no permission bits, new files", "", "fchmod", "ENOSYS", false, 0, 0, 0, ""},
        {"no permission bits, the old file has the mount's", "", "fchmod", "ENOSYS", true, 0, 0600, 0, ""},
        // Group-writable: what the umask takes from a new file, so only
        // fchmod could give it.
        {"no permission bits, the old file has others", "", "fchmod", "EOPNOTSUPP", true, 0, 0664, 1,
         "lumeko: TAGLINE.ASC: Operation not supported\n"},
        {"no owners, the old file has the mount's", "", "fchown", "EOPNOTSUPP", true, 0, 0644, 0, ""},
        {"no owners, the old file has another", "", "fchown", "ENOSYS", true, kBbsUser, 0644, 1,
         "lumeko: TAGLINE.ASC: Function not implemented\n"},
    };
    const struct UmaskOf022 {
        mode_t before = umask(022);
        ~UmaskOf022() { umask(before); }
    } umask_of_022;
    int skipped = 0;
    for (const Case& c : cases) {
        if (!c.call.empty() && strace.empty()) {
            ++skipped;
            continue;
        }
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, c.old_files ? lumeko_test::pictures_of(kOldPicture)
                                                          : lumeko_test::EachDisplay<std::string>{});
        dir.write(kTagFile, kTaglines);
        // Root's files in root's group, as a new file of a root run is.
        const gid_t group = c.owner == 0 ? 0 : kBbsGroup;
        if (c.old_files) {
            for (const std::string& name : kDisplayNames) {
                ASSERT_EQ(chown(dir.at(name).c_str(), c.owner, group), 0);
                ASSERT_EQ(chmod(dir.at(name).c_str(), c.mode), 0);
            }
        }
        RunOptions options;
        options.deadline_seconds = 60;
        options.disk_faults = c.disk_faults;
        if (!c.call.empty()) options.run_under = under_strace(strace, c.call, "error=" + c.error);
        const RunResult result = lumeko_test::run_lumeko(dir, {kTagFile}, options);
        std::string error_line = c.error_line;
        if (const std::size_t at = error_line.find("{dir}"); at != std::string::npos)
            error_line.replace(at, 5, dir.path());
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, error_line) << c.name;
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) {
            const std::string& name = kDisplayNames[i];
            if (c.status == 0) {
                EXPECT_TRUE(dir.read(name) == new_run().files[i]) << c.name << ": " << name;
            } else {
                EXPECT_EQ(dir.read(name), kOldPicture) << c.name << ": " << name;
            }
            if (c.old_files) {
                const struct stat st = status_of(dir.at(name));
                EXPECT_EQ(st.st_uid, c.owner) << c.name << ": " << name;
                EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name << ": " << name;
            }
        }
        EXPECT_EQ(lumeko_test::stray_temporaries(dir), std::vector<std::string>{}) << c.name;
    }
    // Shown as a skip, so that CI sees it: the other cases have run.
    if (skipped > 0) GTEST_SKIP() << skipped << " cases need strace, natively";
}

}  // namespace
