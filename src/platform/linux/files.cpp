// SPDX-License-Identifier: MIT
// Files, directories and display-file replacement on Linux, and its paths:
// one tree from "/", no drives, no shares.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "platform/files.h"
#include "platform/linux/interrupted_call.h"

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

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// In a directory everyone may write to, anyone can put a name there; only
// what the runner or the system owns there is taken for the sysop's own.
// Why an entry is not, or nothing when it is (see EntryFacts).
std::string why_not_used(int directory, const struct stat& entry) {
    struct stat st;
    if (fstat(directory, &st) != 0 || (st.st_mode & S_IWOTH) == 0) return {};
    if (entry.st_uid != geteuid() && entry.st_uid != 0) return "in a world-writable directory and owned by another user";
    return {};
}

bool is_planted(int directory, const struct stat& entry) { return !why_not_used(directory, entry).empty(); }

// /dev and /proc hold devices and the system's own links; a display file is
// never created there, and only a character device is written.
bool is_system_directory(const std::string& path) {
    // /dev/shm is a RAM disk for files, shared like /tmp and guarded the
    // same way, not a place of devices.
    if (path == "/dev/shm" || path.rfind("/dev/shm/", 0) == 0) return false;
    for (const std::string top : {"/dev", "/proc"})
        if (path == top || path.rfind(top + "/", 0) == 0) return true;
    return false;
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

// A name for a temporary file that will become the display file. O_EXCL
// does the real work of keeping it private; the name only has to be
// unlikely to be taken.
std::string temporary_name(unsigned attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    std::snprintf(name, sizeof name, ".lumeko-%ld-%lx-%u.tmp", static_cast<long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec), attempt);
    return name;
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

// Mode 0600 whatever the umask, so nobody else can read the new picture
// before it has the target's owner and permissions.
void create_temporary(Replacement& replacement) {
    const int directory = descriptor(replacement.target.directory);
    int fd = retry_interrupted([&] { return openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
    if (fd >= 0) {
        replacement.kind = ReplacementKind::unnamed_temporary;
    } else if (unnamed_files_unsupported(errno)) {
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
        if (fd < 0) replacement.temporary.clear();
        else replacement.kind = ReplacementKind::named_temporary;
    }
    if (fd < 0) fail_to_create(replacement, errno);
    replacement.file = fd;
}

void give_permissions(Replacement& replacement, mode_t mode) {
    if (fchmod(descriptor(replacement.file), mode) != 0) fail_with(errno);
}

// Opens the very entry that was looked at, in place: never a link (the
// kernel refuses to follow it), never something swapped in since, and
// without waiting for a reader or taking a terminal as the run's own.
void open_in_place(Replacement& replacement, const struct stat& looked_at, ReplacementKind kind) {
    const int fd = retry_interrupted([&] {
        return openat(descriptor(replacement.target.directory), replacement.target.name.c_str(),
                      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) fail_with(errno);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !same_file(opened, looked_at)) {
        close(fd);
        fail("changed while it was being opened");
    }
    replacement.file = fd;
    replacement.kind = kind;
}

// Writes to a device wait as usual once it is open.
void clear_non_blocking(Replacement& replacement) {
    const int fd = descriptor(replacement.file);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail_with(errno);
}

// A regular file is written in place only where the runner may write it
// but could not hand a new inode back to its owner and group; as on DOS, it
// is emptied and rewritten, at the install.
void replace_regular_file(Replacement& replacement, const struct stat& old) {
    if (faccessat(descriptor(replacement.target.directory), replacement.target.name.c_str(), W_OK, AT_EACCESS) != 0)
        fail_with(errno);
    create_temporary(replacement);
    if (fchown(descriptor(replacement.file), old.st_uid, old.st_gid) != 0) {
        const int error = errno;
        abandon_replacement(replacement);
        if (error != EPERM) fail_with(error);
        open_in_place(replacement, old, ReplacementKind::in_place);
        clear_non_blocking(replacement);
        return;
    }
    // After fchown, which clears the set-id bits.
    give_permissions(replacement, old.st_mode & 07777);
}

// Among the devices only a character device is written: the entry itself,
// or where a link the system owns (such as /dev/stdout) leads.
void open_system_entry(Replacement& replacement, bool exists, const struct stat& entry,
                       const std::function<void(const FileIdentity&)>& refuse) {
    if (!exists) fail_with(ENOENT);
    if (S_ISCHR(entry.st_mode)) {
        refuse(identity_from(entry));
        open_in_place(replacement, entry, ReplacementKind::device);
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

HeldDirectory::~HeldDirectory() {
    if (handle_ != kNoFile) close(descriptor(handle_));
}

HeldDirectory& HeldDirectory::operator=(HeldDirectory&& other) noexcept {
    if (this != &other) {
        if (handle_ != kNoFile) close(descriptor(handle_));
        handle_ = other.handle_;
        other.handle_ = kNoFile;
    }
    return *this;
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

HeldDirectory open_subdirectory(const HeldDirectory& directory, const std::string& name) {
    HeldDirectory sub = hold_directory(descriptor(directory), name.c_str(), O_NOFOLLOW);
    struct stat st;
    if (name == "..") return sub;
    if (fstat(descriptor(sub), &st) != 0) fail_with(ENOENT);
    const std::string not_used = why_not_used(descriptor(directory), st);
    if (!not_used.empty()) fail_not_used(not_used);
    return sub;
}

EntryFacts look_at_entry(const HeldDirectory& directory, const std::string& name) {
    struct stat st;
    if (fstatat(descriptor(directory), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    EntryFacts facts;
    facts.kind = S_ISDIR(st.st_mode) ? EntryKind::directory : S_ISLNK(st.st_mode) ? EntryKind::link : EntryKind::other;
    facts.not_used = why_not_used(descriptor(directory), st);
    return facts;
}

std::string read_link(const HeldDirectory& directory, const std::string& name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t got = readlinkat(descriptor(directory), name.c_str(), target.data(), target.size());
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

FileHandle open_existing_file(const Location& file) {
    const int directory = descriptor(file.directory);
    int fd = retry_interrupted(
        [&] { return openat(directory, file.name.c_str(), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) fail_with(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        fail_with(error);
    }
    const std::string not_used = why_not_used(directory, st);
    if (S_ISDIR(st.st_mode) || !not_used.empty()) {
        close(fd);
        if (S_ISDIR(st.st_mode)) fail_with(EISDIR);
        fail_not_used(not_used);
    }
    return fd;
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

void close_reading_file(FileHandle file) { close(descriptor(file)); }

// ---- writing a display file -------------------------------------------

namespace {

void decide_and_open(Replacement& replacement, const std::function<void(const FileIdentity&)>& refuse) {
    const int directory = descriptor(replacement.target.directory);
    struct stat st;
    bool exists = fstatat(directory, replacement.target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) fail_with(errno);
    // Someone else's entry in a shared directory is replaced as if it were
    // not there: it is never written through, nor kept.
    if (exists && is_planted(directory, st)) exists = false;

    if (is_system_directory(replacement.target.directory_path)) {
        open_system_entry(replacement, exists, st, refuse);
    } else if (!exists || S_ISLNK(st.st_mode)) {
        // A link is replaced by a file of its own; where it pointed stays
        // as it was.
        create_temporary(replacement);
        give_permissions(replacement, new_file_mode());
    } else if (S_ISREG(st.st_mode)) {
        refuse(identity_from(st));
        replace_regular_file(replacement, st);
    } else if (S_ISCHR(st.st_mode)) {
        refuse(identity_from(st));
        open_in_place(replacement, st, ReplacementKind::device);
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

// Gives the finished temporary a name beside the target, just before the
// rename, so that a run killed while writing leaves nothing behind.
void name_temporary(Replacement& replacement) {
    const int fd = descriptor(replacement.file);
    const int directory = descriptor(replacement.target.directory);
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(attempt);
        // Linking by the descriptor itself takes a privilege; /proc does not.
        int linked = linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST)
            linked = linkat(AT_FDCWD, by_descriptor.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked == 0) {
            replacement.temporary = name;
            replacement.kind = ReplacementKind::named_temporary;
            return;
        }
        if (errno != EEXIST) fail_to_create(replacement, errno);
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

void write_held(Replacement& replacement) {
    write_all(replacement.file, replacement.held.data(), replacement.held.size());
    replacement.held.clear();
}

}  // namespace

void finish_replacement(Replacement& replacement) {
    const bool temporary = replacement.kind == ReplacementKind::unnamed_temporary ||
                           replacement.kind == ReplacementKind::named_temporary;
    if (temporary && fsync(descriptor(replacement.file)) != 0) fail_with(errno);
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
        if (ftruncate(descriptor(replacement.file), 0) != 0) fail_with(errno);
        write_held(replacement);
        if (fsync(descriptor(replacement.file)) != 0) fail_with(errno);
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
    struct stat st;
    if (fstat(descriptor(renamed.directory), &st) != 0) fail_with(errno);
    for (const Pending& pending : pending_)
        if (pending.device == st.st_dev && pending.inode == st.st_ino) return;
    // Syncing needs the directory open for reading; one the runner may only
    // search and write cannot be synced, and its renames stand as they are.
    const int fd = openat(descriptor(renamed.directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    pending_.push_back({fd, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        renamed.directory_path});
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

// Paths on a POSIX system: one tree from "/", no drives, no shares.

std::size_t drive_or_share_prefix(std::string_view) { return 0; }

// Never called: no path here has such a prefix.
HeldDirectory open_drive_or_share(const std::string&) { fail("no drives on this system"); }

}  // namespace lumeko::platform
