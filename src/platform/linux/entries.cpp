// SPDX-License-Identifier: MIT
// Directories and the names in them on Linux, and its paths: one tree
// from "/", no drives, no shares.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/printable_name.h"
#include "platform/entries.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/disk_calls.h"
#include "platform/linux/held_entries.h"
#include "platform/linux/interrupted_call.h"
#include "platform/linux/mount_table.h"

namespace lumeko::platform {

namespace {

// A file system in user space, whose owners and modes are whatever the
// user who mounted it says they are.
constexpr long kFuseMagic = 0x65735546;

// A file of /proc read whole; empty where it cannot be read. Read with the
// system's own calls: a stream would bring the C++ locale machinery into
// the program, a fifth of its size.
std::string proc_file(const std::string& path) {
    std::string text;
    const int fd = retry_interrupted([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return text;
    char block[4096];
    for (ssize_t got; (got = retry_interrupted([&] { return read(fd, block, sizeof block); })) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

std::string mount_table() { return proc_file("/proc/self/mountinfo"); }

// The mount a descriptor is on, as /proc tells it without asking the file
// system anything; 0 where it cannot be told.
std::uint64_t mount_of(int fd) {
    return mount_in_descriptor_info(proc_file("/proc/self/fdinfo/" + std::to_string(fd))).value_or(0);
}

// The user who mounted the FUSE file system of this device; -1 where it
// cannot be told.
long fuse_mounter(dev_t device) { return mounter_in_mount_table(mount_table(), major(device), minor(device)); }

bool mounted_by_another_user(long mounter) { return mounter != 0 && mounter != static_cast<long>(geteuid()); }

// A FUSE mount made by anyone but root or the runner: its entries may
// claim any owner. One made by root (ntfs-3g for a BBS kept on an NTFS
// disk) is trusted like any other file system.
bool on_mount_of_another_user(int entry, dev_t device) {
    struct statfs fs;
    if (fstatfs(entry, &fs) != 0 || fs.f_type != kFuseMagic) return false;
    return mounted_by_another_user(fuse_mounter(device));
}

// The access ACL of a directory, as the kernel keeps it: a version, then
// entries of a tag, the permissions and the user or group they name.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclUser = 0x02, kAclGroupOwner = 0x04, kAclGroup = 0x08, kAclMask = 0x10;
constexpr std::uint16_t kAclWrite = 0x02;

std::uint32_t little_endian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Whether the directory's group, or a user or group its ACL names, may
// write it: the right each has after the ACL's mask, for anyone but the
// directory's owner and root. Without an ACL (or one that cannot be read)
// the group bit says it; with one, that bit is the mask.
bool members_may_write(int directory, const struct stat& st) {
    if ((st.st_mode & S_IWGRP) == 0) return false;
    unsigned char acl[4096];
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(directory);
    const ssize_t got = getxattr(by_descriptor.c_str(), "system.posix_acl_access", acl, sizeof acl);
    if (got < 4 || (got - 4) % 8 != 0 || little_endian(acl, 4) != kAclVersion) return true;
    std::uint16_t mask = kAclWrite;
    bool named_may_write = false;
    for (ssize_t at = 4; at < got; at += 8) {
        const auto tag = static_cast<std::uint16_t>(little_endian(acl + at, 2));
        const auto permissions = static_cast<std::uint16_t>(little_endian(acl + at + 2, 2));
        const std::uint32_t who = little_endian(acl + at + 4, 4);
        if (tag == kAclMask) mask = permissions;
        const bool someone_else = tag == kAclGroupOwner || tag == kAclGroup ||
                                  (tag == kAclUser && who != 0 && who != st.st_uid);
        if (someone_else && (permissions & kAclWrite) != 0) named_may_write = true;
    }
    return named_may_write && (mask & kAclWrite) != 0;
}

std::string where_shared(const DirectoryFacts& directory) {
    return directory.anyone_may_write ? "in a world-writable directory" : "in a shared directory";
}

// Before anything is asked of an entry of a shared directory: on a mount
// of its own (her FUSE file system mounted at the name), that mount is
// found in the table by its number, and one of another user is passed
// over, as her daemon may never answer. Why it is, or nothing.
std::string why_not_looked_at(const HeldDirectory& directory, int entry) {
    if (!mounted_over(directory, entry)) return {};
    const std::optional<MountFacts> facts = mount_in_mount_table(mount_table(), mount_of(entry));
    if (!facts) return where_shared(directory.facts()) + " on a mount the mount table does not show";
    if (facts->fuse && mounted_by_another_user(facts->mounter))
        return where_shared(directory.facts()) + " on a FUSE mount of another user";
    return {};
}

// In a directory everyone may write to, sticky or not, anyone can put a
// name there, and a hard link to someone else's file too; only what the
// runner or the system owns there, and is not a second name of a file, is
// taken for the sysop's own. In one only some may write (the co-sysops of
// its group or its ACL), a plain file of theirs is the BBS's own, a link
// of theirs leads only to what its owner owns, and only a second name of
// root's file is not. Why an entry is not used, or nothing when it is (see
// EntryFacts).
void judge_entry(const HeldDirectory& directory, int entry, const struct stat& st, EntryFacts& facts) {
    const DirectoryFacts& in = directory.facts();
    if (!in.shared()) return;
    const std::string where = where_shared(in);
    const uid_t runner = geteuid();
    if (in.anyone_may_write) {
        if (st.st_uid != runner && st.st_uid != 0) facts.not_used = where + " and owned by another user";
        else if (S_ISREG(st.st_mode) && st.st_nlink > 1)
            facts.not_used = where + " and has " + std::to_string(st.st_nlink) + " hard links";
    } else {
        const bool of_another_user = st.st_uid != runner && st.st_uid != 0 && st.st_uid != in.owner;
        if (S_ISREG(st.st_mode) && st.st_nlink > 1 && st.st_uid == 0)
            facts.not_read = where + " and has " + std::to_string(st.st_nlink) + " hard links";
        if (of_another_user && S_ISLNK(st.st_mode)) facts.followed_only_to_its_owner = true;
        else if (of_another_user && !S_ISREG(st.st_mode))
            facts.not_used = where + " and owned by another user, and no plain file";
    }
    if (facts.not_used.empty() && on_mount_of_another_user(entry, st.st_dev))
        facts.not_used = where + " on a FUSE mount of another user";
}

// The devices of /dev and /proc as reached from "/", each looked up once,
// the first time the run asks (for a display directory, or a link it
// follows): neither moves during a run. Nothing where one is missing (an
// empty root, a container without /proc).
struct SystemDevices {
    std::optional<dev_t> dev;
    std::optional<dev_t> proc;
};

// Not followed where it is a link: only root can change what "/" holds, and
// a /dev that is a link is no system directory of its own.
std::optional<dev_t> device_of_top_directory(const char* path) {
    struct stat st;
    if (fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return st.st_dev;
}

SystemDevices find_system_devices() { return {device_of_top_directory("/dev"), device_of_top_directory("/proc")}; }

// A constant once found, shared by every lookup of the run.
const SystemDevices& system_devices() {
    static const SystemDevices devices = find_system_devices();
    return devices;
}

bool in_proc(const HeldDirectory& directory) { return directory.facts().device == system_devices().proc; }

}  // namespace

// /dev and /proc hold devices and the system's own links; a display file is
// never created there, and only a character device is written. They are
// known by what they are, never by a path, which can be spelt many ways or
// be unknown ("." under a working directory too deep to name). /dev/shm,
// a RAM disk for files, shared like /tmp and guarded the same way, is a
// file system of its own.
bool is_system_directory(const HeldDirectory& directory) {
    const std::uint64_t device = directory.facts().device;
    const SystemDevices& system = system_devices();
    return device == system.dev || device == system.proc;
}

// The file an entry holds, opened again for reading or writing: through
// /proc, the very file that was looked at whatever has happened to its
// name since; where /proc is missing, by its name, not followed and
// without waiting on a FIFO, and then checked to be the same file.
int reopen(const Location& file, int flags, bool* by_name) {
    int fd = retry_interrupted([&] { return reopen_held_file(descriptor(file.entry.handle()), flags | O_CLOEXEC); });
    if (fd >= 0 || errno != ENOENT) return fd;
    if (by_name) *by_name = true;
    fd = retry_interrupted([&] {
        return openat(descriptor(file.directory), file.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    });
    if (fd < 0) return fd;
    const int status = fcntl(fd, F_GETFL);
    if ((flags & O_NONBLOCK) == 0 && (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool mounted_over(const HeldDirectory& directory, int entry) {
    if (!directory.facts().shared()) return false;
    const std::uint64_t here = directory.facts().mount;
    const std::uint64_t mount = here == 0 ? 0 : mount_of(entry);
    return mount != 0 && mount != here;
}

// Before a byte is read or written: the descriptor holds what was looked
// at. What it holds, as it is now.
FileIdentity expect_same_file(int fd, const Entry& entry) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !entry.facts().identity || !identity_from(st).same_file(*entry.facts().identity)) {
        close(fd);
        fail("changed while it was being opened");
    }
    return identity_from(st);
}

// ---- directories ------------------------------------------------------

const DirectoryFacts& HeldDirectory::facts() const {
    if (!facts_) {
        struct stat st;
        if (fstat(descriptor(handle_), &st) != 0) fail_with(errno);
        DirectoryFacts facts{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                             (st.st_mode & S_IWOTH) != 0};
        facts.members_may_write = !facts.anyone_may_write && members_may_write(descriptor(handle_), st);
        facts.owner = st.st_uid;
        if (facts.shared()) facts.mount = mount_of(descriptor(handle_));
        facts_ = facts;
    }
    return *facts_;
}

namespace {

HeldDirectory hold_directory(int at, const char* name, int extra_flags) {
    const int fd = retry_interrupted([&] { return openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extra_flags); });
    if (fd < 0) fail_with(errno);
    return HeldDirectory(fd);
}

}  // namespace

HeldDirectory open_root_directory() { return hold_directory(AT_FDCWD, "/", 0); }

HeldDirectory open_working_directory() { return hold_directory(AT_FDCWD, ".", 0); }

std::string path_in_directory(const std::string& directory_path, const std::string& name) {
    if (directory_path.empty()) return name;
    return directory_path.back() == '/' ? directory_path + name : directory_path + "/" + name;
}

std::string working_directory_path() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? std::string(path) : std::string(".");
}

HeldDirectory open_subdirectory(const HeldDirectory& directory, const std::string& name, Entry entry, NameText) {
    // The physical parent, which no one else names.
    if (name == "..") return hold_directory(descriptor(directory), "..", 0);
    if (entry.kind() == EntryKind::none) fail_with(ENOENT);
    if (entry.kind() != EntryKind::directory) fail_with(ENOTDIR);
    return HeldDirectory(entry.release());
}

namespace {

EntryKind kind_of(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? EntryKind::directory : S_ISLNK(st.st_mode) ? EntryKind::link : EntryKind::other;
}

// A failed look at an entry fails the lookup: opened again it could be
// another (her link, swapped in as her file system failed the first look).
[[noreturn]] void fail_closing(int fd) {
    const int error = errno;
    close(fd);
    fail_with(error);
}

}  // namespace

Entry open_entry(const HeldDirectory& directory, const std::string& name, NameText) {
    const int at = descriptor(directory);
    int fd = retry_interrupted([&] { return openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        fail_with(errno);
    }
    EntryFacts facts;
    // "." and ".." are the directories the lookup is in, not names someone put here.
    const bool put_here = name != "." && name != "..";
    if (put_here && directory.facts().shared()) facts.not_used = why_not_looked_at(directory, fd);
    if (facts.planted()) {
        close(fd);
        return {kNoFile, facts};
    }
    struct stat st;
    if (fstat(fd, &st) != 0) fail_closing(fd);
    // In /proc, where the system says its link leads ("pipe:[N]" is no path).
    if (S_ISLNK(st.st_mode) && in_proc(directory)) {
        close(fd);
        fd = retry_interrupted([&] { return openat(at, name.c_str(), O_PATH | O_CLOEXEC); });
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return {};
            fail_with(errno);
        }
        if (fstat(fd, &st) != 0) fail_closing(fd);
    }
    facts.kind = kind_of(st);
    facts.identity = identity_from(st);
    facts.mode = st.st_mode;
    facts.owner = st.st_uid;
    facts.group = st.st_gid;
    facts.links = st.st_nlink;
    if (put_here) judge_entry(directory, fd, st, facts);
    if (facts.planted()) {
        close(fd);
        facts.kind = EntryKind::none;
        facts.identity.reset();
        facts.followed_only_to_its_owner = false;
        facts.not_read.clear();
        return {kNoFile, facts};
    }
    return {fd, facts};
}

HeldDirectory hold_again(const HeldDirectory& directory) {
    const int fd = fcntl(descriptor(directory), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) fail_with(errno);
    return HeldDirectory(fd, directory);
}

std::string read_link(const Entry& link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t got = readlinkat(descriptor(link.handle()), "", target.data(), target.size());
    if (got < 0) fail_with(errno);
    if (static_cast<std::size_t>(got) >= target.size()) fail_with(ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(got));
    return target;
}

void list_directory(const HeldDirectory& directory, const std::function<void(std::string_view)>& each, NameText) {
    const int fd = openat(descriptor(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") each(name);
    }
    closedir(listing);
}

// Paths on a POSIX system: one tree from "/", no drives, no shares.

std::size_t drive_or_share_prefix(std::string_view) { return 0; }

// Never called: no path here has such a prefix.
HeldDirectory open_drive_or_share(const std::string&, NameText) { fail("no drives on this system"); }

// ---- what to do about a refusal -----------------------------------------

namespace {

std::string path_in(const Location& where) {
    return where.directory_path == "/" ? "/" + where.name : where.directory_path + "/" + where.name;
}

// Only for what the runner owns and its own bits refuse: a file of
// another user is a matter for its owner, and a file the bits allow but
// the system refuses (an immutable one) gains nothing from chmod.
std::string what_to_do(const Location& where, Refused refused) {
    const uid_t runner = geteuid();
    if (refused == Refused::creating) {
        struct stat st {};
        const bool owned_read_only = fstat(descriptor(where.directory), &st) == 0 && st.st_uid == runner &&
                                     (st.st_mode & S_IWUSR) == 0;
        const std::string directory = shell_quoted(where.directory_path);
        return owned_read_only ? "its directory is read-only: chmod u+w " + directory : "cannot write in " + directory;
    }
    const EntryFacts& facts = where.entry.facts();
    if (facts.owner != runner) return "";
    if (refused == Refused::reading && (facts.mode & S_IRUSR) == 0)
        return "it is not readable: chmod u+r " + shell_quoted(path_in(where));
    if (refused == Refused::writing && (facts.mode & S_IWUSR) == 0)
        return "it is read-only: chmod u+w " + shell_quoted(path_in(where));
    return "";
}

}  // namespace

void fail_refused(int error, const Location& where, Refused refused) {
    const std::string hint = error == EACCES ? what_to_do(where, refused) : "";
    fail(hint.empty() ? std::string(std::strerror(error)) : std::string(std::strerror(error)) + " (" + hint + ")");
}

}  // namespace lumeko::platform
