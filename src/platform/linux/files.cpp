// SPDX-License-Identifier: MIT
// Files, directories and display-file replacement on Linux, and its paths:
// one tree from "/", no drives, no shares.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/failure.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/linux/disk_calls.h"
#include "platform/linux/interrupted_call.h"
#include "platform/linux/mount_table.h"
#include "platform/stale_temporaries.h"

namespace lumeko::platform {

// Files and directories on a POSIX system.

namespace {

int descriptor(FileHandle file) { return static_cast<int>(file); }
int descriptor(const HeldDirectory& directory) { return descriptor(directory.handle()); }

[[noreturn]] void fail_with(int error) { fail(std::strerror(error)); }

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity identity_from(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
            S_ISREG(st.st_mode)};
}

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

std::optional<dev_t> device_of_top_directory(int root, const char* name) {
    const int top = openat(root, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0) return std::nullopt;
    struct stat st;
    const bool known = fstat(top, &st) == 0;
    close(top);
    return known ? std::optional<dev_t>(st.st_dev) : std::nullopt;
}

SystemDevices find_system_devices() {
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return {};
    SystemDevices found{device_of_top_directory(root, "dev"), device_of_top_directory(root, "proc")};
    close(root);
    return found;
}

// A constant once found, shared by every lookup of the run.
const SystemDevices& system_devices() {
    static const SystemDevices devices = find_system_devices();
    return devices;
}

bool in_proc(const HeldDirectory& directory) { return directory.facts().device == system_devices().proc; }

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

std::string not_a_file(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFIFO: return "a FIFO, not a file";
    case S_IFSOCK: return "a socket, not a file";
    case S_IFBLK: return "a block device, not a file";
    case S_IFDIR: return "a directory, not a file";
    default: return "not a file";
    }
}

// The bits a new file gets here: 0666 less the umask. The umask can only be
// read by setting it, so it is put straight back.
mode_t new_file_mode() {
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

[[noreturn]] void fail_to_create(const Replacement& replacement, int error) {
    fail_about("cannot create a file in " + replacement.target.directory_path, std::strerror(error));
}

// File systems without unnamed files say so in one of these ways.
bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Where a file cannot be made without a name: under a private name beside
// the target, mode 0600 whatever the umask, so nobody else can read the new
// picture before it has the target's owner and permissions.
void create_named_temporary(Replacement& replacement) {
    const int directory = descriptor(replacement.target.directory);
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        replacement.temporary = temporary_name(attempt);
        // O_EXCL with O_NOFOLLOW: never write through a name someone
        // else planted in a shared display directory.
        fd = retry_interrupted([&] {
            return openat(directory, replacement.temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        replacement.temporary.clear();
        fail_to_create(replacement, errno);
    }
    replacement.file = fd;
    replacement.kind = ReplacementKind::named_temporary;
}

// `mode`: what an unnamed one starts with, less the umask. Nobody can open
// a file without a name, so it may start with the old file's bits and need
// no change of them.
void create_temporary(Replacement& replacement, mode_t mode = 0600) {
    const int directory = descriptor(replacement.target.directory);
    // Readable too: should it not get a name in the end, its bytes are
    // copied to a named one.
    const int fd = retry_interrupted([&] { return open_unnamed_file(directory, mode); });
    if (fd < 0 && unnamed_files_unsupported(errno)) return create_named_temporary(replacement);
    if (fd < 0) fail_to_create(replacement, errno);
    replacement.file = fd;
    replacement.kind = ReplacementKind::unnamed_temporary;
}

// Some file systems keep no permission bits or owners of their own (FAT
// through FUSE) and say so; every new file there has what the mount gives
// it, which is no failure where the old file had just that too.
bool kept_by_the_mount(int error) { return error == ENOSYS || error == EOPNOTSUPP; }

// `mode`: the old file's bits, or none for a display file that is new.
void give_permissions(Replacement& replacement, std::optional<mode_t> mode) {
    const int fd = descriptor(replacement.file);
    if (fchmod(fd, mode ? *mode : new_file_mode()) == 0) return;
    const int error = errno;
    struct stat st;
    if (!kept_by_the_mount(error) || fstat(fd, &st) != 0) fail_with(error);
    if (mode && (st.st_mode & 0777) != *mode) fail_with(error);
}

// Where the owner and group cannot be given, they may be what the mount
// gives every file anyway.
bool give_owner(Replacement& replacement, uid_t owner, gid_t group) {
    const int fd = descriptor(replacement.file);
    if (fchown(fd, owner, group) == 0) return true;
    const int error = errno;
    struct stat st;
    if (kept_by_the_mount(error) && fstat(fd, &st) == 0 && st.st_uid == owner && st.st_gid == group) return true;
    errno = error;
    return false;
}

// The file an entry holds, opened again for reading or writing: through
// /proc, the very file that was looked at whatever has happened to its
// name since; where /proc is missing, by its name, not followed and
// without waiting on a FIFO, and then checked to be the same file.
int reopen(const Location& file, int flags) {
    int fd = retry_interrupted([&] { return reopen_held_file(descriptor(file.entry.handle()), flags | O_CLOEXEC); });
    if (fd >= 0 || errno != ENOENT) return fd;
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

// Opens the very entry that was looked at, in place: never something
// swapped in since, and without waiting for a reader or taking a terminal
// as the run's own.
void open_in_place(Replacement& replacement, ReplacementKind kind) {
    const int fd = reopen(replacement.target, O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) fail_with(errno);
    expect_same_file(fd, replacement.target.entry);
    replacement.file = fd;
    replacement.kind = kind;
}

// Writes to a device wait as usual once it is open.
void clear_non_blocking(Replacement& replacement) {
    const int fd = descriptor(replacement.file);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail_with(errno);
}

// The path by which the system reaches an entry itself, whatever its name
// has become since it was looked at.
std::string path_of_entry(const Entry& entry) { return "/proc/self/fd/" + std::to_string(descriptor(entry.handle())); }

bool may_write(const Location& target) {
    // The entry itself, where the kernel can (5.8 on); else through /proc.
    const int entry = descriptor(target.entry.handle());
    if (faccessat(entry, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (faccessat(AT_FDCWD, path_of_entry(target.entry).c_str(), W_OK, AT_EACCESS) == 0) return true;
    // Without /proc, by its name: it was checked to be no link.
    return errno == ENOENT && faccessat(descriptor(target.directory), target.name.c_str(), W_OK, AT_EACCESS) == 0;
}

// The extended attribute that holds a file's access control list, read
// and written as the system keeps it, so no library is needed.
constexpr const char* kAccessList = "system.posix_acl_access";

// The old file's access control list on the new one too (the node accounts
// it names can read the picture as before), set after the permission bits,
// which alone would make its mask the group's bits. Nothing to copy on a
// file system without such lists, or without /proc to reach the old file.
void keep_access_list(Replacement& replacement) {
    const std::string old = path_of_entry(replacement.target.entry);
    std::string list(256, '\0');
    ssize_t size;
    while ((size = getxattr(old.c_str(), kAccessList, list.data(), list.size())) < 0 && errno == ERANGE &&
           list.size() < 65536)
        list.resize(list.size() * 4);
    if (size < 0) {
        if (errno == ENODATA || errno == ENOTSUP || errno == ENOENT) return;
        fail_with(errno);
    }
    if (fsetxattr(descriptor(replacement.file), kAccessList, list.data(), static_cast<std::size_t>(size), 0) != 0)
        fail_with(errno);
}

// A regular file is written in place only where the runner may write it
// but could not hand a new inode back to its owner and group; as on DOS, it
// is rewritten, at the install. Never one with other names, which would
// change with it: the sysop expects them to keep the old picture.
void replace_regular_file(Replacement& replacement, const struct stat& old) {
    if (!may_write(replacement.target)) fail_with(errno);
    create_temporary(replacement, old.st_mode & 0777);
    // What the new file was made with is not given to it again.
    struct stat made;
    if (fstat(descriptor(replacement.file), &made) != 0) fail_with(errno);
    const bool owned_already = made.st_uid == old.st_uid && made.st_gid == old.st_gid;
    if (!owned_already && !give_owner(replacement, old.st_uid, old.st_gid)) {
        const int error = errno;
        abandon_replacement(replacement);
        if (error != EPERM) fail_with(error);
        if (old.st_nlink > 1)
            fail("has " + std::to_string(old.st_nlink) +
                 " hard links, and a new file for this name alone could not be given back to its owner");
        open_in_place(replacement, ReplacementKind::in_place);
        clear_non_blocking(replacement);
        return;
    }
    // After fchown, which clears the set-id bits; and never set-id bits of
    // its own, whatever the old file (a second name of a set-id program) had.
    if ((made.st_mode & 07777) != (old.st_mode & 0777)) give_permissions(replacement, old.st_mode & 0777);
    keep_access_list(replacement);
}

// Among the devices only a character device is written: the entry itself,
// or where a link the system owns (such as /dev/stdout) leads.
void open_system_entry(Replacement& replacement, bool exists, const struct stat& entry,
                       const std::function<void(const FileIdentity&)>& refuse) {
    if (!exists) fail_with(ENOENT);
    if (S_ISCHR(entry.st_mode)) {
        refuse(identity_from(entry));
        open_in_place(replacement, ReplacementKind::device);
    } else if (S_ISLNK(entry.st_mode) && (entry.st_uid == 0 || entry.st_uid == geteuid())) {
        const int fd = retry_interrupted([&] {
            return openat(descriptor(replacement.target.directory), replacement.target.name.c_str(),
                          O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        if (fd < 0) fail_with(errno);
        replacement.file = fd;
        struct stat opened;
        if (fstat(fd, &opened) != 0) fail_with(errno);
        if (!S_ISCHR(opened.st_mode))
            fail(S_ISREG(opened.st_mode) ? "leads to a file, not a device" : "leads to " + not_a_file(opened.st_mode));
        refuse(identity_from(opened));
        replacement.kind = ReplacementKind::device;
    } else {
        fail(S_ISREG(entry.st_mode) ? "a file among the devices, not a device" : not_a_file(entry.st_mode));
    }
    clear_non_blocking(replacement);
}

}  // namespace

// ---- directories ------------------------------------------------------

void close_handle(FileHandle handle) { close(descriptor(handle)); }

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
    const int fd = retry_interrupted(
        [&] { return openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extra_flags); });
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
    EntryFacts facts{kind_of(st), {}, identity_from(st)};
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
    return HeldDirectory(fd);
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

// ---- reading ----------------------------------------------------------

OpenedFile open_existing_file(const Location& file) {
    if (file.entry.kind() == EntryKind::none) fail_with(ENOENT);
    if (file.entry.kind() == EntryKind::directory) fail_with(EISDIR);
    const int fd = reopen(file, O_RDONLY | O_NOCTTY);
    if (fd < 0) fail_with(errno);
    return {fd, expect_same_file(fd, file.entry)};
}

bool reads_only_once(FileHandle file) {
    struct stat st;
    if (fstat(descriptor(file), &st) != 0) fail_with(errno);
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode);
}

std::size_t read_block(FileHandle file, char* into, std::size_t size) {
    ssize_t got = retry_interrupted([&] { return read(descriptor(file), into, size); });
    if (got < 0) fail_with(errno);
    return static_cast<std::size_t>(got);
}

bool seek_to(FileHandle file, std::uint64_t offset) {
    const auto at = static_cast<off_t>(offset);
    return lseek(descriptor(file), at, SEEK_SET) == at;
}

FileIdentity identity_of(FileHandle file) {
    struct stat st;
    if (fstat(descriptor(file), &st) != 0) fail_with(errno);
    return identity_from(st);
}

std::optional<FileIdentity> identity_of(const Entry& entry) { return entry.facts().identity; }

void close_reading_file(FileHandle file) { close(descriptor(file)); }

// ---- a copy of what can be read only once -----------------------------

ScratchFile create_scratch_file() {
    const char* configured = std::getenv("TMPDIR");
    ScratchFile scratch{kNoFile, configured != nullptr && *configured != '\0' ? configured : "/tmp"};
    // Unnamed from the start where the file system can, so nothing is left
    // behind whatever ends the run.
    int fd = retry_interrupted(
        [&] { return open(scratch.directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600); });
    if (fd < 0 && unnamed_files_unsupported(errno)) {
        std::string name = scratch.directory + "/lumeko-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) unlink(name.c_str());
    }
    if (fd < 0) fail_about("cannot create a temporary file in " + scratch.directory, std::strerror(errno));
    scratch.file = fd;
    return scratch;
}

void append_to_scratch(const ScratchFile& scratch, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = retry_interrupted([&] { return write(descriptor(scratch.file), bytes, size); });
        if (put <= 0)
            fail("copying into " + printable_name(scratch.directory) + ": " + std::strerror(put < 0 ? errno : ENOSPC));
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

// ---- writing a display file -------------------------------------------

namespace {

void decide_and_open(Replacement& replacement, const std::function<void(const FileIdentity&)>& refuse) {
    const Entry& entry = replacement.target.entry;
    // Someone else's entry in a shared directory was passed over by the
    // lookup: it is replaced as if it were not there, never written
    // through, nor kept.
    const bool exists = entry.kind() != EntryKind::none;
    struct stat st {};
    if (exists && fstat(descriptor(entry.handle()), &st) != 0) fail_with(errno);

    if (is_system_directory(replacement.target.directory)) {
        open_system_entry(replacement, exists, st, refuse);
    } else if (!exists || S_ISLNK(st.st_mode)) {
        // A link is replaced by a file of its own; where it pointed stays
        // as it was.
        create_temporary(replacement);
        give_permissions(replacement, std::nullopt);
    } else if (S_ISREG(st.st_mode)) {
        refuse(identity_from(st));
        replace_regular_file(replacement, st);
    } else if (S_ISCHR(st.st_mode)) {
        refuse(identity_from(st));
        open_in_place(replacement, ReplacementKind::device);
        clear_non_blocking(replacement);
    } else {
        fail(not_a_file(st.st_mode));
    }
}

}  // namespace

Replacement begin_replacement(Location target, const std::function<void(const FileIdentity&)>& refuse) {
    Replacement replacement;
    replacement.target = std::move(target);
    try {
        decide_and_open(replacement, refuse);
        // Decided and opened: what the name was is not needed any more.
        replacement.target.entry = {};
    } catch (...) {
        abandon_replacement(replacement);
        throw;
    }
    return replacement;
}

void write_all(FileHandle file, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = retry_interrupted([&] { return write(descriptor(file), bytes + done, size - done); });
        if (put < 0) fail_with(errno);  // a full disk among others
        if (put == 0) fail_with(EIO);
        done += static_cast<std::size_t>(put);
    }
}

namespace {

// Copies what the unnamed temporary holds (bytes, owner, group, bits and
// access list) to a named one, where it cannot be given a name: a run that
// is not root, without /proc, on a kernel before 6.10, or a file system
// that refuses. The unnamed one goes when it is closed.
void copy_to_named_temporary(Replacement& replacement) {
    struct Closing {
        int fd;
        ~Closing() { close(fd); }
    } unnamed{descriptor(replacement.file)};
    replacement.file = kNoFile;
    struct stat st;
    if (fstat(unnamed.fd, &st) != 0) fail_with(errno);
    create_named_temporary(replacement);
    if (!give_owner(replacement, st.st_uid, st.st_gid)) fail_with(errno);
    give_permissions(replacement, st.st_mode & 0777);
    std::string list(65536, '\0');
    const ssize_t size = fgetxattr(unnamed.fd, kAccessList, list.data(), list.size());
    if (size >= 0 && fsetxattr(descriptor(replacement.file), kAccessList, list.data(),
                               static_cast<std::size_t>(size), 0) != 0)
        fail_with(errno);
    std::string block(128 * 1024, '\0');
    for (off_t at = 0;;) {
        const ssize_t got = retry_interrupted([&] { return pread(unnamed.fd, block.data(), block.size(), at); });
        if (got < 0) fail_with(errno);
        if (got == 0) break;
        write_all(replacement.file, block.data(), static_cast<std::size_t>(got));
        at += got;
    }
    if (sync_written_file(descriptor(replacement.file)) != 0) fail_with(errno);
}

bool disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

// Gives the finished temporary a name beside the target, just before the
// rename, so that a run killed while writing leaves nothing behind.
void name_temporary(Replacement& replacement) {
    const int fd = descriptor(replacement.file);
    const int directory = descriptor(replacement.target.directory);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(attempt);
        if (name_unnamed_file(fd, directory, name.c_str()) == 0) {
            replacement.temporary = name;
            replacement.kind = ReplacementKind::named_temporary;
            return;
        }
        if (disk_full(errno)) fail_to_create(replacement, errno);
        if (errno != EEXIST) return copy_to_named_temporary(replacement);
    }
    fail_to_create(replacement, EEXIST);
}

void close_written(Replacement& replacement) {
    const int fd = descriptor(replacement.file);
    replacement.file = kNoFile;
    if (close(fd) != 0 && errno != EINTR) fail_with(errno);
}

void rename_over_target(Replacement& replacement) {
    close_written(replacement);
    const int directory = descriptor(replacement.target.directory);
    if (renameat(directory, replacement.temporary.c_str(), directory, replacement.target.name.c_str()) != 0)
        fail_with(errno);
    replacement.temporary.clear();
}

// The new picture over the old one from its first byte, then the file cut
// to its length. A signal noted meanwhile is acted on only after, so the
// file is never left emptied or half old; only a full disk can leave it cut
// short, in the new picture's bytes.
void rewrite_in_place(Replacement& replacement) {
    const int fd = descriptor(replacement.file);
    const std::string& bytes = replacement.held;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail_with(errno);
        if (put == 0) fail_with(EIO);
        done += static_cast<std::size_t>(put);
    }
    while (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        if (errno != EINTR) fail_with(errno);
    replacement.held.clear();
}

void write_held(Replacement& replacement) {
    write_all(replacement.file, replacement.held.data(), replacement.held.size());
    replacement.held.clear();
}

bool is_temporary(const Replacement& replacement) {
    return replacement.kind == ReplacementKind::unnamed_temporary ||
           replacement.kind == ReplacementKind::named_temporary;
}

}  // namespace

// Only a hint: the sync that follows tells whether the bytes got there.
void start_writing_back(Replacement& replacement) {
    if (is_temporary(replacement)) sync_file_range(descriptor(replacement.file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void finish_replacement(Replacement& replacement) {
    if (is_temporary(replacement) && sync_written_file(descriptor(replacement.file)) != 0) fail_with(errno);
}

void Installation::install(Replacement& replacement) {
    switch (replacement.kind) {
    case ReplacementKind::none: return;
    case ReplacementKind::unnamed_temporary: name_temporary(replacement); [[fallthrough]];
    case ReplacementKind::named_temporary:
        rename_over_target(replacement);
        add_directory(replacement.target);
        break;
    case ReplacementKind::in_place:
        rewrite_in_place(replacement);
        if (sync_written_file(descriptor(replacement.file)) != 0) fail_with(errno);
        close_written(replacement);
        break;
    case ReplacementKind::device:
        write_held(replacement);
        close_written(replacement);
        break;
    }
    replacement.kind = ReplacementKind::none;
}

void abandon_replacement(Replacement& replacement) {
    if (replacement.file != kNoFile) close(descriptor(replacement.file));
    replacement.file = kNoFile;
    if (replacement.kind == ReplacementKind::named_temporary)
        unlinkat(descriptor(replacement.target.directory), replacement.temporary.c_str(), 0);
    replacement.temporary.clear();
    replacement.held.clear();
    replacement.kind = ReplacementKind::none;
}

// ---- directories whose renames are to be synced -----------------------

Installation::~Installation() { forget(); }

void Installation::add_directory(const Location& renamed) {
    const DirectoryFacts& facts = renamed.directory.facts();
    for (const Pending& pending : pending_)
        if (pending.device == facts.device && pending.inode == facts.inode) return;
    // Syncing needs the directory open for reading; one the runner may only
    // search and write cannot be synced, and its renames stand as they are.
    const int fd = openat(descriptor(renamed.directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    pending_.push_back({fd, facts.device, facts.inode, renamed.directory_path});
}

void Installation::sync_directories() {
    for (const Pending& pending : pending_) {
        // Some file systems cannot sync a directory; the rename itself stands.
        if (fsync(descriptor(pending.directory)) != 0 && errno != EINVAL && errno != EROFS) {
            const int error = errno;
            const std::string path = pending.path;
            forget();
            fail_about(path, std::strerror(error));
        }
    }
    forget();
}

void Installation::forget() {
    for (const Pending& pending : pending_) close(descriptor(pending.directory));
    pending_.clear();
}

// ---- one run's set kept together --------------------------------------

namespace {

constexpr long kLockRetryNs = 50'000'000;

struct LockableDirectory {
    int fd;
    std::uint64_t device;
    std::uint64_t inode;
    std::string path;
};

// Each directory once, in (device, inode) order: the order every run
// takes them in. flock takes a descriptor opened for reading: the held
// directory's O_PATH one cannot be locked.
std::vector<LockableDirectory> lockable_directories(const std::vector<const Location*>& display_files) {
    std::vector<LockableDirectory> found;
    for (const Location* where : display_files) {
        const DirectoryFacts& facts = where->directory.facts();
        const bool seen = std::any_of(found.begin(), found.end(), [&](const LockableDirectory& d) {
            return d.device == facts.device && d.inode == facts.inode;
        });
        if (seen) continue;
        const int fd = openat(descriptor(where->directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) found.push_back({fd, facts.device, facts.inode, where->directory_path});
    }
    const auto key = [](const LockableDirectory& d) { return std::make_pair(d.device, d.inode); };
    std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return found;
}

// A pause before the next try, cut short by a signal, which then ends the
// run; never an alarm, which would end it as surely.
void pause_between_tries() {
    act_on_pending_signal();
    const timespec step{0, kLockRetryNs};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &step, nullptr);
    act_on_pending_signal();
}

enum class LockOutcome { held, unlockable, given_up };

LockOutcome lock_one(int fd, std::chrono::steady_clock::time_point give_up_at) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockOutcome::held;
        if (errno == EINTR) continue;
        // Some network file systems refuse locks: the directory stays unlocked.
        if (errno != EWOULDBLOCK) return LockOutcome::unlockable;
        if (std::chrono::steady_clock::now() >= give_up_at) return LockOutcome::given_up;
        pause_between_tries();
    }
}

}  // namespace

// Closing the descriptor lets its lock go.
void DirectoryLocks::let_go() {
    for (const FileHandle fd : held_)
        if (fd != kNoFile) close(descriptor(fd));
    held_.clear();
}

DirectoryLocks lock_directories(const std::vector<const Location*>& display_files, std::chrono::milliseconds limit) {
    DirectoryLocks locks;
    const std::vector<LockableDirectory> directories = lockable_directories(display_files);
    for (const LockableDirectory& d : directories) locks.held().push_back(d.fd);
    const auto give_up_at = std::chrono::steady_clock::now() + limit;
    for (std::size_t i = 0; i < directories.size(); ++i) {
        const LockOutcome outcome = lock_one(directories[i].fd, give_up_at);
        if (outcome == LockOutcome::held) {
            locks.locked().push_back({directories[i].device, directories[i].inode, false});
            continue;
        }
        close(directories[i].fd);
        locks.held()[i] = kNoFile;
        if (outcome == LockOutcome::given_up) write_error_line(lock_given_up_line(directories[i].path, limit));
    }
    return locks;
}

// Paths on a POSIX system: one tree from "/", no drives, no shares.

std::size_t drive_or_share_prefix(std::string_view) { return 0; }

// Never called: no path here has such a prefix.
HeldDirectory open_drive_or_share(const std::string&) { fail("no drives on this system"); }

}  // namespace lumeko::platform
