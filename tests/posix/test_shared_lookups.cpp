// SPDX-License-Identifier: MIT
// Lookups in the directories a BBS shares: upload and file areas its group
// or an ACL lets co-sysops write, and world-writable ones where a user
// mounts a file system of her own. A look that fails is never asked again
// by a way that follows links; a co-sysop's link leads only to what she
// owns; a FUSE daemon that never answers is never asked, and what one that
// answers says of its entries is never believed.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/local_users.h"
#include "support/scratch.h"
#include "support/strace.h"

namespace {

using lumeko_test::kBbsGroup;
using lumeko_test::kDisplayNames;
using lumeko_test::kOtherUser;
using lumeko_test::kTagFile;
using lumeko_test::RunOptions;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

const std::string kTaglines = "Only one tagline today\r\n";
const std::string kHers = "Her own tagline\r\n";
const std::string kSecret = "root:$6$the-shadow-file's-own-line:19000:0:99999:7:::\r\n";

RunResult run_bounded(const ScratchDir& dir, RunOptions options = {}) {
    options.deadline_seconds = 20;
    return lumeko_test::run_lumeko(dir, {kTagFile}, options);
}

std::string display_bytes(const ScratchDir& dir) {
    std::string all;
    for (const std::string& name : kDisplayNames)
        if (dir.exists(name)) all += dir.read(name);
    return all;
}

// root's secret, in a directory of root's own: what she must never get
// shown through a display file.
void write_secret(const ScratchDir& root_only) {
    root_only.write("shadow", kSecret);
    ASSERT_EQ(chmod(root_only.at("shadow").c_str(), 0600), 0);
}

void own_as(const std::string& path, uid_t user, gid_t group = kOtherUser) {
    ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
}

// Her link is looked at once, without following it, and her file system
// fails that look (here strace, at the first fstat of it): the lookup fails
// with that error. Opened again the way that follows links, her link would
// lead root's run to the secret.
TEST(SharedLookups, AFailedLookFailsTheLookup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    const std::string strace = lumeko_test::strace_path();
    if (strace.empty()) GTEST_SKIP() << "needs strace, natively";
    struct Case {
        const char* name;
        std::string failing;  // the name whose first look fails
        mode_t directory_mode;
    };
    const std::vector<Case> cases = {
        {"her link as the tag file, 0777 directory", kTagFile, 0777},
        {"her link as the tag file, sticky directory", kTagFile, 01777},
        {"her link as CONFIG.TAG, group-writable directory", "CONFIG.TAG", 02775},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir root_only;
        write_secret(root_only);
        ASSERT_EQ(chown(dir.path().c_str(), 0, kBbsGroup), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.directory_mode), 0);
        if (c.failing != "CONFIG.TAG") dir.write("CONFIG.TAG", lumeko_test::kConfigTag);
        if (c.failing != kTagFile) dir.write(kTagFile, kTaglines);
        ASSERT_EQ(symlink(root_only.at("shadow").c_str(), dir.at(c.failing).c_str()), 0);
        own_as(dir.at(c.failing), kOtherUser);
        RunOptions options;
        options.run_under = lumeko_test::under_strace(strace, "%fstat", "error=EIO:when=1");
        // Only the calls on her link: strace takes the path and where it leads.
        options.run_under.insert(options.run_under.end() - 4, {"-P", dir.at(c.failing)});
        const RunResult result = run_bounded(dir, options);
        EXPECT_EQ(result.status, 1) << c.name << ": " << result.err;
        // strace says first where the path leads.
        const std::string err = result.err.substr(std::min(result.err.find("lumeko: "), result.err.size()));
        EXPECT_EQ(err, "lumeko: " + c.failing + ": Input/output error\n") << c.name;
        EXPECT_EQ(display_bytes(dir).find("the-shadow-file"), std::string::npos) << c.name << ": the secret was shown";
    }
}

// An access ACL as the kernel keeps it (system.posix_acl_access): a
// version, then tag, permissions and id of each entry, in tag order.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
void set_acl(const std::string& path, const std::vector<AclEntry>& entries) {
    std::string blob;
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", blob.data(), blob.size(), 0), 0) << path;
}
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

// root:bbs 2775, as upload and file areas are; root's 0755 with an ACL
// that lets her write; the same ACL with a mask that takes writing away.
void group_area(const ScratchDir& dir) {
    ASSERT_EQ(chown(dir.path().c_str(), 0, kBbsGroup), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 02775), 0);
}
void acl_area(const ScratchDir& dir, std::uint16_t mask) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    set_acl(dir.path(), {{kUserObj, 7, kNoId},
                         {kUser, 7, kOtherUser},
                         {kGroupObj, 5, kNoId},
                         {kMask, mask, kNoId},
                         {kOther, 5, kNoId}});
}

// What a co-sysop (a member of the group, or a user the ACL names) puts in
// a shared area while root runs: her plain file is the BBS's text, her link
// leads only to what she owns, a second name of root's file is not read.
TEST(SharedLookups, CoSysopsEntriesInSharedAreas) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    const std::string her_link =
        "lumeko: TAGS.TXT: not used: a link of another user in a shared directory, leading to what "
        "that user does not own\n";
    const std::string hard_link = "lumeko: TAGS.TXT: not used: in a shared directory and has 2 hard links\n";
    const std::string her_directory =
        "lumeko: HERS/TAGLINE.ASC: not used: in a shared directory and owned by another user, and no plain file\n";
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> area;
        // Plants TAGS.TXT (or more) in the area; root's secret is in the second.
        std::function<void(const ScratchDir&, const ScratchDir&)> plant;
        std::string config;      // CONFIG.TAG
        std::string error_line;  // empty for a run that shows `shown`
        std::string shown;
    };
    auto link_to_secret = [](const ScratchDir& dir, const ScratchDir& root_only) {
        ASSERT_EQ(symlink(root_only.at("shadow").c_str(), dir.at(kTagFile).c_str()), 0);
        own_as(dir.at(kTagFile), kOtherUser);
    };
    auto hard_link_to_secret = [](const ScratchDir& dir, const ScratchDir& root_only) {
        // Made by root in the setup, whatever fs.protected_hardlinks says.
        ASSERT_EQ(link(root_only.at("shadow").c_str(), dir.at(kTagFile).c_str()), 0);
    };
    auto her_file = [](const ScratchDir& dir, const ScratchDir&) {
        dir.write(kTagFile, kHers);
        own_as(dir.at(kTagFile), kOtherUser);
    };
    auto her_link_to_her_file = [](const ScratchDir& dir, const ScratchDir&) {
        dir.make_dir("mine");
        dir.write("mine/tags.txt", kHers);
        own_as(dir.at("mine/tags.txt"), kOtherUser);
        ASSERT_EQ(symlink("mine/tags.txt", dir.at(kTagFile).c_str()), 0);
        own_as(dir.at(kTagFile), kOtherUser);
    };
    auto her_link_to_roots_directory = [](const ScratchDir& dir, const ScratchDir& root_only) {
        dir.write(kTagFile, kTaglines);
        ASSERT_EQ(symlink(root_only.path().c_str(), dir.at("TEXT").c_str()), 0);
        own_as(dir.at("TEXT"), kOtherUser);
    };
    auto her_directory_with_her_link = [](const ScratchDir& dir, const ScratchDir& root_only) {
        dir.write(kTagFile, kTaglines);
        dir.make_dir("HERS");
        ASSERT_EQ(symlink(root_only.at("shadow").c_str(), dir.at("HERS/TAGLINE.ASC").c_str()), 0);
        own_as(dir.at("HERS/TAGLINE.ASC"), kOtherUser);
        own_as(dir.at("HERS"), kOtherUser);
    };
    auto group = [](const ScratchDir& dir) { group_area(dir); };
    auto acl = [](const ScratchDir& dir) { acl_area(dir, 7); };
    auto acl_masked = [](const ScratchDir& dir) { acl_area(dir, 5); };
    const std::string config = lumeko_test::kConfigTag;
    const std::vector<Case> cases = {
        {"group area, her link to root's secret", group, link_to_secret, config, her_link, ""},
        {"ACL area, her link to root's secret", acl, link_to_secret, config, her_link, ""},
        {"group area, a second name of root's secret", group, hard_link_to_secret, config, hard_link, ""},
        {"ACL area, a second name of root's secret", acl, hard_link_to_secret, config, hard_link, ""},
        {"group area, her plain file", group, her_file, config, "", kHers},
        {"ACL area, her plain file", acl, her_file, config, "", kHers},
        {"group area, her link to her own file", group, her_link_to_her_file, config, "", kHers},
        // A display directory she links to root's: the run writes nothing there.
        {"group area, her link as the display directory", group, her_link_to_roots_directory,
         lumeko_test::config_in("TEXT/"),
         "lumeko: TEXT/TAGLINE.ASC: not used: a link of another user in a shared directory, leading to what that "
         "user does not own\n",
         ""},
        {"group area, her directory on the way to a display file", group, her_directory_with_her_link,
         lumeko_test::config_in("HERS/"), her_directory, ""},
        // The mask is what every named user and the group get at most.
        {"ACL whose mask takes writing away, a second name of root's file", acl_masked, hard_link_to_secret, config, "",
         kSecret},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir root_only;
        write_secret(root_only);
        c.area(dir);
        dir.write("CONFIG.TAG", c.config);
        c.plant(dir, root_only);
        const RunResult result = run_bounded(dir);
        if (c.error_line.empty()) {
            EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
            EXPECT_NE(dir.read("TAGLINE.ASC").find(c.shown.substr(0, c.shown.size() - 2)), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(result.status, 1) << c.name;
            EXPECT_EQ(result.err, c.error_line) << c.name;
            EXPECT_EQ(display_bytes(dir).find("the-shadow-file"), std::string::npos)
                << c.name << ": the secret was shown";
            EXPECT_EQ(root_only.listing(), std::vector<std::string>{"shadow"}) << c.name << ": written in root's";
        }
    }
}

// A FUSE file system of hers (the kernel's own protocol on /dev/fuse,
// mounted as she would with user_id set to her, and open to other users,
// as /etc/fuse.conf's user_allow_other lets her), whose daemon never
// answers: every call that reaches it waits for ever.
class StoppedFuseMount {
public:
    StoppedFuseMount(const std::string& mount_point, uid_t mounter) : mount_point_(mount_point) {
        fuse_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse_ < 0) return;
        const std::string options = "fd=" + std::to_string(fuse_) +
                                    ",rootmode=40000,user_id=" + std::to_string(mounter) +
                                    ",group_id=" + std::to_string(mounter) + ",allow_other";
        mounted_ = mount("lumeko-test", mount_point.c_str(), "fuse.lumeko-test", MS_NOSUID | MS_NODEV,
                         options.c_str()) == 0;
    }
    ~StoppedFuseMount() {
        if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
        if (fuse_ >= 0) close(fuse_);
    }
    StoppedFuseMount(const StoppedFuseMount&) = delete;
    StoppedFuseMount& operator=(const StoppedFuseMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string mount_point_;
    int fuse_ = -1;
    bool mounted_ = false;
};

// Her stopped FUSE mount at a name that differs from a display name only in
// letter case, or at a name the run would clean away as a stale temporary:
// the run that looks at each such name passes hers over without asking her
// daemon anything, and ends on its own.
TEST(SharedLookups, AStoppedFuseDaemonAtACaseVariantIsNeverAsked) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system as another user";
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        // CI's machines have it; a machine without FUSE cannot show this.
        if (std::getenv("CI")) FAIL() << "/dev/fuse is missing";
        GTEST_SKIP() << "needs /dev/fuse";
    }
    struct Case {
        const char* name;
        mode_t directory_mode;
        std::string mount_point;  // hers
        std::string written;      // the display file the run writes for it
    };
    const std::vector<Case> cases = {
        {"world-writable directory, at tagline.rip", 0777, "tagline.rip", "TAGLINE.RIP"},
        {"sticky directory, at Tagline.Asc", 01777, "Tagline.Asc", "TAGLINE.ASC"},
        {"group-writable directory, at tagline.rip", 02775, "tagline.rip", "TAGLINE.RIP"},
        // Named as a temporary of a run of another boot, which a run cleans away.
        {"world-writable directory, at a stale temporary's name", 0777,
         ".lumeko-999999-" + std::string(32, 'f') + "-1-0.tmp", "TAGLINE.ASC"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(chown(dir.path().c_str(), 0, kBbsGroup), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.directory_mode), 0);
        dir.write("CONFIG.TAG", lumeko_test::kConfigTag);
        dir.write(kTagFile, kTaglines);
        dir.make_dir(c.mount_point);
        own_as(dir.at(c.mount_point), kOtherUser);
        const StoppedFuseMount hers(dir.at(c.mount_point), kOtherUser);
        ASSERT_TRUE(hers.mounted()) << c.name;
        const RunResult result = run_bounded(dir);
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err << lumeko_test::describe(result.ending);
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_TRUE(dir.exists(c.written)) << c.name;
    }
}

// A FUSE file system of hers whose daemon does answer: one directory, with
// the mode it is given, holding plain files of the given bytes, and all of
// it, the directory too, claimed to be root's. It serves what looking at,
// listing and reading take; anything else it refuses. It notes every
// request beyond looking and listing (an open, a read, a write, a new name)
// with the name of the file it was about.
class AnsweringFuseMount {
public:
    struct File {
        std::string name;
        std::string bytes;
    };
    AnsweringFuseMount(const std::string& mount_point, uid_t mounter, mode_t directory_mode, std::vector<File> files)
        : mount_point_(mount_point), directory_mode_(directory_mode), files_(std::move(files)) {
        fuse_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
        const std::string options = "fd=" + std::to_string(fuse_) +
                                    ",rootmode=40000,user_id=" + std::to_string(mounter) +
                                    ",group_id=" + std::to_string(mounter) + ",allow_other";
        mounted_ = mount("lumeko-test", mount_point.c_str(), "fuse.lumeko-test", MS_NOSUID | MS_NODEV,
                         options.c_str()) == 0;
        if (mounted_) daemon_ = std::thread([this] { serve(); });
    }
    ~AnsweringFuseMount() {
        if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
        if (daemon_.joinable()) {
            const char stop = 0;
            while (write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
            }
            daemon_.join();
        }
        for (const int fd : {fuse_, stop_[0], stop_[1]})
            if (fd >= 0) close(fd);
    }
    AnsweringFuseMount(const AnsweringFuseMount&) = delete;
    AnsweringFuseMount& operator=(const AnsweringFuseMount&) = delete;

    // Up once the mount point shows a FUSE device that answers a look;
    // false if it does not within a generous time.
    bool up() const {
        if (!mounted_) return false;
        struct stat parent;
        if (stat((mount_point_ + "/..").c_str(), &parent) != 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + lumeko_test::kGenerousWait;
        for (;;) {
            struct stat st;
            if (stat(mount_point_.c_str(), &st) == 0 && st.st_dev != parent.st_dev &&
                st.st_mode == (S_IFDIR | directory_mode_))
                return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
    }
    // "open TAGS.TXT", "read TAGS.TXT", "create TAGLINE.ASC", ...
    std::vector<std::string> asked_beyond_looking() {
        const std::lock_guard<std::mutex> hold(asked_lock_);
        return asked_;
    }

private:
    static constexpr std::uint64_t kRoot = FUSE_ROOT_ID;  // the files are nodes kRoot + 1 on

    const File* file_of(std::uint64_t node) const {
        return node > kRoot && node - kRoot <= files_.size() ? &files_[static_cast<std::size_t>(node - kRoot - 1)]
                                                             : nullptr;
    }
    std::string name_of(std::uint64_t node) const {
        const File* file = file_of(node);
        return file ? file->name : node == kRoot ? "." : "node " + std::to_string(node);
    }
    fuse_attr attributes(std::uint64_t node) const {
        fuse_attr attr{};
        attr.ino = node;
        attr.nlink = 1;
        attr.blksize = 4096;
        attr.uid = 0;
        attr.gid = 0;
        if (const File* file = file_of(node)) {
            attr.mode = S_IFREG | 0644;
            attr.size = file->bytes.size();
        } else {
            attr.mode = S_IFDIR | directory_mode_;
            attr.nlink = 2;
        }
        return attr;
    }
    void note(const char* what, std::uint64_t node) {
        const std::lock_guard<std::mutex> hold(asked_lock_);
        asked_.push_back(std::string(what) + " " + name_of(node));
    }
    template <typename Reply>
    void reply(const fuse_in_header& in, const Reply& body) {
        reply_bytes(in, 0, std::string(reinterpret_cast<const char*>(&body), sizeof body));
    }
    void reply_bytes(const fuse_in_header& in, int error, const std::string& body) {
        fuse_out_header out{};
        out.len = static_cast<std::uint32_t>(sizeof out + body.size());
        out.error = -error;
        out.unique = in.unique;
        std::string message(reinterpret_cast<const char*>(&out), sizeof out);
        message += body;
        // Fails only where the request was interrupted and is gone.
        (void)!write(fuse_, message.data(), message.size());
    }

    void serve() {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            pollfd watched[2] = {{fuse_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (watched[1].revents != 0) return;
            const ssize_t got = read(fuse_, buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == ENOENT || errno == EAGAIN)) continue;
            if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // unmounted
            fuse_in_header in;
            std::memcpy(&in, buffer.data(), sizeof in);
            answer(in, buffer.data() + sizeof in);
        }
    }

    void answer(const fuse_in_header& in, const char* argument) {
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init;
            std::memcpy(&init, argument, sizeof init);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            out.max_write = 4096;
            out.max_background = 4;
            out.congestion_threshold = 3;
            out.time_gran = 1;
            return reply(in, out);
        }
        case FUSE_LOOKUP: {
            const std::string name(argument);
            for (std::size_t i = 0; i < files_.size(); ++i) {
                if (in.nodeid != kRoot || files_[i].name != name) continue;
                fuse_entry_out out{};
                out.nodeid = kRoot + 1 + i;
                out.attr = attributes(out.nodeid);
                return reply(in, out);
            }
            return reply_bytes(in, ENOENT, "");
        }
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            out.attr = attributes(in.nodeid);
            return reply(in, out);
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = out.st.frsize = 4096;
            out.st.blocks = 1024;
            out.st.files = files_.size() + 1;
            out.st.namelen = 255;
            return reply(in, out);
        }
        case FUSE_OPENDIR: return reply(in, fuse_open_out{});
        case FUSE_READDIR: {
            fuse_read_in read_in;
            std::memcpy(&read_in, argument, sizeof read_in);
            std::string entries;
            // A size_t of 32 bits on ARM: the offset is one of the listing's own.
            const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(read_in.offset, files_.size()));
            for (std::size_t i = first; i < files_.size(); ++i) {
                const std::string& name = files_[i].name;
                if (entries.size() + FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size()) > read_in.size) break;
                fuse_dirent dirent{};
                dirent.ino = kRoot + 1 + i;
                dirent.off = i + 1;
                dirent.namelen = static_cast<std::uint32_t>(name.size());
                dirent.type = DT_REG;
                std::string bytes(reinterpret_cast<const char*>(&dirent), FUSE_NAME_OFFSET);
                bytes += name;
                bytes.resize(FUSE_DIRENT_ALIGN(bytes.size()), '\0');
                entries += bytes;
            }
            return reply_bytes(in, 0, entries);
        }
        case FUSE_RELEASEDIR: return reply_bytes(in, 0, "");
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT: return;  // the kernel waits for no answer to these
        case FUSE_GETXATTR:
        case FUSE_LISTXATTR: return reply_bytes(in, ENODATA, "");
        case FUSE_ACCESS: return reply_bytes(in, 0, "");
        case FUSE_OPEN: note("open", in.nodeid); return reply(in, fuse_open_out{});
        case FUSE_READ: {
            note("read", in.nodeid);
            fuse_read_in read_in;
            std::memcpy(&read_in, argument, sizeof read_in);
            const File* file = file_of(in.nodeid);
            const std::string bytes = file && read_in.offset < file->bytes.size()
                                          ? file->bytes.substr(static_cast<std::size_t>(read_in.offset), read_in.size)
                                          : std::string();
            return reply_bytes(in, 0, bytes);
        }
        case FUSE_FLUSH:
        case FUSE_RELEASE: return reply_bytes(in, 0, "");
        default:
            note(in.opcode == FUSE_CREATE                                ? "create"
                 : in.opcode == FUSE_TMPFILE                             ? "create unnamed in"
                 : in.opcode == FUSE_WRITE                               ? "write"
                 : in.opcode == FUSE_SETATTR                             ? "change"
                 : in.opcode == FUSE_RENAME || in.opcode == FUSE_RENAME2 ? "rename in"
                                                                         : "change by request in",
                 in.nodeid);
            return reply_bytes(in, EACCES, "");
        }
    }

    std::string mount_point_;
    mode_t directory_mode_;
    std::vector<File> files_;
    int fuse_ = -1;
    int stop_[2] = {-1, -1};
    bool mounted_ = false;
    std::thread daemon_;
    std::mutex asked_lock_;
    std::vector<std::string> asked_;
};

// Her FUSE file system, answering, with a world-writable directory whose
// entries claim to be root's: a CONFIG.TAG, a tag file and display files
// that are really hers. Root's run believes none of them: it reads neither
// file of hers and fails, saying why, and its check finds her display
// files passed over (a run would put new files of its own at their names,
// never writing through hers) and asks her daemon nothing beyond a look.
TEST(SharedLookups, EntriesOnAnotherUsersFuseMountAreNotBelieved) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system as another user";
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        if (std::getenv("CI")) FAIL() << "/dev/fuse is missing";
        GTEST_SKIP() << "needs /dev/fuse";
    }
    const std::string passed_over = ": not used: in a world-writable directory on a FUSE mount of another user\n";
    struct Case {
        const char* name;
        mode_t directory_mode;    // of her mount's directory
        std::string mount_point;  // hers: the run's own directory where empty
        std::string config;       // root's CONFIG.TAG beside her mount point
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string said;  // a line of standard output, or nothing
    };
    const std::vector<Case> cases = {
        {"her CONFIG.TAG, sticky directory", 01777, "", "", {kTagFile}, 1, "lumeko: CONFIG.TAG" + passed_over, ""},
        {"her tag file, world-writable directory",
         0777,
         "hers",
         lumeko_test::kConfigTag,
         {"hers/" + kTagFile},
         1,
         "lumeko: hers/" + kTagFile + passed_over,
         ""},
        {"her display files, checked, sticky directory",
         01777,
         "hers",
         lumeko_test::config_in("hers/"),
         {"--check", kTagFile},
         0,
         "",
         "CONFIG.TAG:1: hers/TAGLINE.ASC" + passed_over},
        {"her display files, checked, world-writable directory",
         0777,
         "hers",
         lumeko_test::config_in("hers/"),
         {"--check", kTagFile},
         0,
         "",
         "CONFIG.TAG:3: hers/TAGLINE.RIP" + passed_over},
    };
    std::vector<AnsweringFuseMount::File> her_files = {{"CONFIG.TAG", lumeko_test::kConfigTag}, {kTagFile, kHers}};
    for (const std::string& name : kDisplayNames) her_files.push_back({name, "Her own picture\r\n"});
    for (const Case& c : cases) {
        ScratchDir dir;
        if (!c.mount_point.empty()) {
            dir.write("CONFIG.TAG", c.config);
            dir.write(kTagFile, kTaglines);
            dir.make_dir(c.mount_point);
        }
        AnsweringFuseMount hers(c.mount_point.empty() ? dir.path() : dir.at(c.mount_point), kOtherUser,
                                c.directory_mode, her_files);
        ASSERT_TRUE(hers.up()) << c.name;
        RunOptions options;
        options.deadline_seconds = 20;
        const RunResult result = lumeko_test::run_lumeko(dir, c.args, options);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << lumeko_test::describe(result.ending);
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_NE(("\n" + result.out).find("\n" + c.said), std::string::npos) << c.name << ": " << result.out;
        EXPECT_EQ(hers.asked_beyond_looking(), std::vector<std::string>{}) << c.name;
        if (!c.mount_point.empty()) {
            EXPECT_EQ(dir.listing(), (std::vector<std::string>{"CONFIG.TAG", kTagFile, c.mount_point})) << c.name;
        }
    }
}

}  // namespace
