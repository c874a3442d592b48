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
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/failure.h"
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

// The kernel's table of mounts, read whole; empty where it cannot be read.
// Read with the system's own calls: a stream would bring the C++ locale
// machinery into the program, a fifth of its size.
std::string mount_table() {
    std::string table;
    const int fd = retry_interrupted([] { return open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return table;
    char block[4096];
    for (ssize_t got; (got = retry_interrupted([&] { return read(fd, block, sizeof block); })) > 0;)
        table.append(block, static_cast<std::size_t>(got));
    close(fd);
    return table;
}

// The user who mounted the FUSE file system of this device; -1 where it
// cannot be told.
long fuse_mounter(dev_t device) { return mounter_in_mount_table(mount_table(), major(device), minor(device)); }

// A FUSE mount made by anyone but root or the runner: its entries may
// claim any owner. One made by root (ntfs-3g for a BBS kept on an NTFS
// disk) is trusted like any other file system.
bool on_mount_of_another_user(int entry, dev_t device) {
    struct statfs fs;
    if (fstatfs(entry, &fs) != 0 || fs.f_type != kFuseMagic) return false;
    const long mounter = fuse_mounter(device);
    return mounter != 0 && mounter != static_cast<long>(geteuid());
}

// In a directory everyone may write to, sticky or not, anyone can put a
// name there, and a hard link to someone else's file too; only what the
// runner or the system owns there, and is not a second name of a file, is
// taken for the sysop's own. Why an entry is not, or nothing when it is
// (see EntryFacts).
std::string why_not_used(const HeldDirectory& directory, int entry, const struct stat& st) {
    if (!directory.facts().anyone_may_write) return {};
    const std::string in_shared = "in a world-writable directory";
    if (st.st_uid != geteuid() && st.st_uid != 0) return in_shared + " and owned by another user";
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return in_shared + " and has " + std::to_string(st.st_nlink) + " hard links";
    if (on_mount_of_another_user(entry, st.st_dev)) return in_shared + " on a FUSE mount of another user";
    return {};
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
        facts_ = DirectoryFacts{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                (st.st_mode & S_IWOTH) != 0};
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

std::string working_directory_path() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? std::string(path) : std::string(".");
}

HeldDirectory open_subdirectory(const HeldDirectory& directory, const std::string& name, Entry entry) {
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

// The entry itself, or, in /proc, where the system says its link leads.
int open_without_following(const HeldDirectory& directory, const std::string& name, struct stat& st) {
    const int at = descriptor(directory);
    int fd = retry_interrupted([&] { return openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) return fd;
    if (fstat(fd, &st) != 0 || (S_ISLNK(st.st_mode) && in_proc(directory))) {
        close(fd);
        fd = retry_interrupted([&] { return openat(at, name.c_str(), O_PATH | O_CLOEXEC); });
        if (fd >= 0 && fstat(fd, &st) != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

}  // namespace

Entry open_entry(const HeldDirectory& directory, const std::string& name) {
    struct stat st;
    const int fd = open_without_following(directory, name, st);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        fail_with(errno);
    }
    EntryFacts facts{kind_of(st), {}, identity_from(st), st.st_mode, st.st_uid, st.st_gid, st.st_nlink};
    // "." and ".." are the directories the lookup is in, not names someone put here.
    if (name != "." && name != "..") facts.not_used = why_not_used(directory, fd, st);
    if (facts.planted()) {
        close(fd);
        facts.kind = EntryKind::none;
        facts.identity.reset();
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

void list_directory(const HeldDirectory& directory, const std::function<void(std::string_view)>& each) {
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
HeldDirectory open_drive_or_share(const std::string&) { fail("no drives on this system"); }

}  // namespace lumeko::platform
