// SPDX-License-Identifier: MIT
// Display-file replacement on Linux.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/disk_calls.h"
#include "platform/linux/held_entries.h"
#include "platform/linux/interrupted_call.h"
#include "platform/replacement.h"
#include "platform/stale_temporaries.h"

namespace lumeko::platform {

// ---- writing a display file -------------------------------------------

namespace {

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
// read by setting it, so it is put straight back; and only once a run, as
// nothing in the run changes it.
mode_t new_file_mode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(022);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Some file systems keep no permission bits or owners of their own (FAT
// through FUSE) and say so; every new file there has what the mount gives
// it, which is no failure where the old file had just that too.
bool kept_by_the_mount(int error) { return error == ENOSYS || error == EOPNOTSUPP; }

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

bool disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

[[noreturn]] void fail_to_create(const Location& target, int error) {
    // Refused, the display file is named and its directory is in the hint.
    if (error == EACCES) fail_refused(error, target, Refused::creating);
    fail_about("cannot create a file in " + target.directory_path, std::strerror(error));
}

[[noreturn]] void fail_other_names(nlink_t links) {
    fail("has " + std::to_string(links) +
         " hard links, and a new file for this name alone could not be given back to its owner");
}

// The user the run acts as, asked each time it matters: a process forked
// to look as another user has its own.
uid_t runner() { return geteuid(); }

// How a display path is replaced, by what its entry is: the one decision
// that a run (begin_replacement) and a check (plan_replacement) make.
enum class Way {
    system_entry,  // in /dev or /proc: see SystemWay
    new_file,      // nothing there, or what is there passed over
    over_link,     // a link is replaced by a file of its own
    regular_file,
    device,
};

Way way_for(const Location& target) {
    // Someone else's entry in a shared directory was passed over by the
    // lookup: it is replaced as if it were not there, never written
    // through, nor kept.
    const EntryKind kind = target.entry.kind();
    const auto mode = static_cast<mode_t>(target.entry.facts().mode);
    if (is_system_directory(target.directory)) return Way::system_entry;
    if (kind == EntryKind::none) return Way::new_file;
    if (S_ISLNK(mode)) return Way::over_link;
    if (S_ISREG(mode)) return Way::regular_file;
    if (S_ISCHR(mode)) return Way::device;
    fail(not_a_file(mode));
}

// Among the devices only a character device is written: the entry itself,
// or where a link the system owns (such as /dev/stdout) leads.
enum class SystemWay { device, link_to_device };

SystemWay system_way_for(const Location& target) {
    if (target.entry.kind() == EntryKind::none) fail_with(ENOENT);
    const auto mode = static_cast<mode_t>(target.entry.facts().mode);
    const auto owner = static_cast<uid_t>(target.entry.facts().owner);
    if (S_ISCHR(mode)) return SystemWay::device;
    if (S_ISLNK(mode) && (owner == 0 || owner == geteuid())) return SystemWay::link_to_device;
    fail(S_ISREG(mode) ? "a file among the devices, not a device" : not_a_file(mode));
}

// What such a link was found to lead to, opened.
void expect_device(const struct stat& opened) {
    if (!S_ISCHR(opened.st_mode))
        fail(S_ISREG(opened.st_mode) ? "leads to a file, not a device" : "leads to " + not_a_file(opened.st_mode));
}

}  // namespace

// The steps that look into a replacement, each system's own.
struct Replacement::Steps {
    [[noreturn]] static void fail_to_create(const Replacement& replacement, int error);
    static void create_named_temporary(Replacement& replacement);
    static void create_temporary(Replacement& replacement, mode_t mode = 0600);
    static void give_permissions(Replacement& replacement, std::optional<mode_t> mode);
    static bool give_owner(Replacement& replacement, uid_t owner, gid_t group);
    static void open_in_place(Replacement& replacement, Kind kind);
    static void clear_non_blocking(Replacement& replacement);
    static void keep_access_list(Replacement& replacement);
    static void replace_regular_file(Replacement& replacement, const struct stat& old);
    static void open_system_entry(Replacement& replacement, const struct stat& entry,
                                  const std::function<void(const FileIdentity&)>& refuse);
    static void decide_and_open(Replacement& replacement, const std::function<void(const FileIdentity&)>& refuse);
    static void copy_to_named_temporary(Replacement& replacement);
    static void name_temporary(Replacement& replacement);
    static void close_written(Replacement& replacement);
    static void rewrite_in_place(Replacement& replacement);
    static void write_held(Replacement& replacement);
    static bool is_temporary(const Replacement& replacement);
};

void Replacement::Steps::fail_to_create(const Replacement& replacement, int error) {
    platform::fail_to_create(replacement.target_, error);
}

// Where a file cannot be made without a name: under a private name beside
// the target, mode 0600 whatever the umask, so nobody else can read the new
// picture before it has the target's owner and permissions.
void Replacement::Steps::create_named_temporary(Replacement& replacement) {
    const int directory = descriptor(replacement.target_.directory);
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        replacement.temporary_ = temporary_name(attempt);
        // O_EXCL with O_NOFOLLOW: never write through a name someone
        // else planted in a shared display directory.
        fd = retry_interrupted([&] {
            return openat(directory, replacement.temporary_.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        replacement.temporary_.clear();
        fail_to_create(replacement, errno);
    }
    replacement.file_ = fd;
    replacement.kind_ = Kind::named_temporary;
}

// `mode`: what an unnamed one starts with, less the umask. Nobody can open
// a file without a name, so it may start with the old file's bits and need
// no change of them.
void Replacement::Steps::create_temporary(Replacement& replacement, mode_t mode) {
    const int directory = descriptor(replacement.target_.directory);
    // Readable too: should it not get a name in the end, its bytes are
    // copied to a named one.
    const int fd = retry_interrupted([&] { return open_unnamed_file(directory, mode); });
    if (fd < 0 && unnamed_files_unsupported(errno)) return create_named_temporary(replacement);
    if (fd < 0) fail_to_create(replacement, errno);
    replacement.file_ = fd;
    replacement.kind_ = Kind::unnamed_temporary;
}

// `mode`: the old file's bits, or none for a display file that is new.
void Replacement::Steps::give_permissions(Replacement& replacement, std::optional<mode_t> mode) {
    const int fd = descriptor(replacement.file_);
    if (fchmod(fd, mode ? *mode : new_file_mode()) == 0) return;
    const int error = errno;
    struct stat st;
    if (!kept_by_the_mount(error) || fstat(fd, &st) != 0) fail_with(error);
    if (mode && (st.st_mode & 0777) != *mode) fail_with(error);
}

// Where the owner and group cannot be given, they may be what the mount
// gives every file anyway.
bool Replacement::Steps::give_owner(Replacement& replacement, uid_t owner, gid_t group) {
    const int fd = descriptor(replacement.file_);
    if (fchown(fd, owner, group) == 0) return true;
    const int error = errno;
    struct stat st;
    if (kept_by_the_mount(error) && fstat(fd, &st) == 0 && st.st_uid == owner && st.st_gid == group) return true;
    errno = error;
    return false;
}

// Opens the very entry that was looked at, in place: never something
// swapped in since, and without waiting for a reader or taking a terminal
// as the run's own.
void Replacement::Steps::open_in_place(Replacement& replacement, Kind kind) {
    const int fd = reopen(replacement.target_, O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) fail_refused(errno, replacement.target_, Refused::writing);
    expect_same_file(fd, replacement.target_.entry);
    replacement.file_ = fd;
    replacement.kind_ = kind;
}

// Writes to a device wait as usual once it is open.
void Replacement::Steps::clear_non_blocking(Replacement& replacement) {
    const int fd = descriptor(replacement.file_);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail_with(errno);
}

// The old file's access control list on the new one too (the node accounts
// it names can read the picture as before), set after the permission bits,
// which alone would make its mask the group's bits. Nothing to copy on a
// file system without such lists, or without /proc to reach the old file.
void Replacement::Steps::keep_access_list(Replacement& replacement) {
    const std::string old = path_of_entry(replacement.target_.entry);
    std::string list(256, '\0');
    ssize_t size;
    while ((size = getxattr(old.c_str(), kAccessList, list.data(), list.size())) < 0 && errno == ERANGE &&
           list.size() < 65536)
        list.resize(list.size() * 4);
    if (size < 0) {
        if (errno == ENODATA || errno == ENOTSUP || errno == ENOENT) return;
        fail_with(errno);
    }
    if (fsetxattr(descriptor(replacement.file_), kAccessList, list.data(), static_cast<std::size_t>(size), 0) != 0)
        fail_with(errno);
}

// A regular file is written in place only where the runner may write it
// but could not hand a new inode back to its owner and group; as on DOS, it
// is rewritten, at the install. Never one with other names, which would
// change with it: the sysop expects them to keep the old picture.
void Replacement::Steps::replace_regular_file(Replacement& replacement, const struct stat& old) {
    if (!may_write(replacement.target_)) fail_refused(errno, replacement.target_, Refused::writing);
    create_temporary(replacement, old.st_mode & 0777);
    // What the new file was made with is not given to it again.
    struct stat made;
    if (fstat(descriptor(replacement.file_), &made) != 0) fail_with(errno);
    const bool owned_already = made.st_uid == old.st_uid && made.st_gid == old.st_gid;
    if (!owned_already && !give_owner(replacement, old.st_uid, old.st_gid)) {
        const int error = errno;
        replacement.abandon();
        if (error != EPERM) fail_with(error);
        if (old.st_nlink > 1) fail_other_names(old.st_nlink);
        open_in_place(replacement, Kind::in_place);
        clear_non_blocking(replacement);
        return;
    }
    // After fchown, which clears the set-id bits; and never set-id bits of
    // its own, whatever the old file (a second name of a set-id program) had.
    if ((made.st_mode & 07777) != (old.st_mode & 0777)) give_permissions(replacement, old.st_mode & 0777);
    keep_access_list(replacement);
}

void Replacement::Steps::open_system_entry(Replacement& replacement, const struct stat& entry,
                                           const std::function<void(const FileIdentity&)>& refuse) {
    switch (system_way_for(replacement.target_)) {
    case SystemWay::device:
        refuse(identity_from(entry));
        open_in_place(replacement, Kind::device);
        break;
    case SystemWay::link_to_device: {
        const int fd = retry_interrupted([&] {
            return openat(descriptor(replacement.target_.directory), replacement.target_.name.c_str(),
                          O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        if (fd < 0) fail_with(errno);
        replacement.file_ = fd;
        struct stat opened;
        if (fstat(fd, &opened) != 0) fail_with(errno);
        expect_device(opened);
        refuse(identity_from(opened));
        replacement.kind_ = Kind::device;
        break;
    }
    }
    clear_non_blocking(replacement);
}

void Replacement::Steps::decide_and_open(Replacement& replacement,
                                         const std::function<void(const FileIdentity&)>& refuse) {
    const struct stat st = status_from(replacement.target_.entry.facts());
    switch (way_for(replacement.target_)) {
    case Way::system_entry: open_system_entry(replacement, st, refuse); break;
    case Way::new_file:
    case Way::over_link:
        // Where a link pointed stays as it was.
        create_temporary(replacement);
        give_permissions(replacement, std::nullopt);
        break;
    case Way::regular_file:
        refuse(identity_from(st));
        replace_regular_file(replacement, st);
        break;
    case Way::device:
        refuse(identity_from(st));
        open_in_place(replacement, Kind::device);
        clear_non_blocking(replacement);
        break;
    }
}

// Copies what the unnamed temporary holds (bytes, owner, group, bits and
// access list) to a named one, where it cannot be given a name: a run that
// is not root, without /proc, on a kernel before 6.10, or a file system
// that refuses. The unnamed one goes when it is closed.
void Replacement::Steps::copy_to_named_temporary(Replacement& replacement) {
    struct Closing {
        int fd;
        ~Closing() { close(fd); }
    } unnamed{descriptor(replacement.file_)};
    replacement.file_ = kNoFile;
    struct stat st;
    if (fstat(unnamed.fd, &st) != 0) fail_with(errno);
    create_named_temporary(replacement);
    if (!give_owner(replacement, st.st_uid, st.st_gid)) fail_with(errno);
    give_permissions(replacement, st.st_mode & 0777);
    std::string list(65536, '\0');
    const ssize_t size = fgetxattr(unnamed.fd, kAccessList, list.data(), list.size());
    if (size >= 0 &&
        fsetxattr(descriptor(replacement.file_), kAccessList, list.data(), static_cast<std::size_t>(size), 0) != 0)
        fail_with(errno);
    std::string block(128 * 1024, '\0');
    for (off_t at = 0;;) {
        const ssize_t got = retry_interrupted([&] { return pread(unnamed.fd, block.data(), block.size(), at); });
        if (got < 0) fail_with(errno);
        if (got == 0) break;
        write_all(replacement.file_, block.data(), static_cast<std::size_t>(got));
        at += got;
    }
    if (sync_written_file(descriptor(replacement.file_)) != 0) fail_with(errno);
}

// Gives the finished temporary a name beside the target, just before the
// rename, so that a run killed while writing leaves nothing behind.
void Replacement::Steps::name_temporary(Replacement& replacement) {
    const int fd = descriptor(replacement.file_);
    const int directory = descriptor(replacement.target_.directory);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(attempt);
        if (name_unnamed_file(fd, directory, name.c_str()) == 0) {
            replacement.temporary_ = name;
            replacement.kind_ = Kind::named_temporary;
            return;
        }
        if (disk_full(errno)) fail_to_create(replacement, errno);
        if (errno != EEXIST) return copy_to_named_temporary(replacement);
    }
    fail_to_create(replacement, EEXIST);
}

void Replacement::Steps::close_written(Replacement& replacement) {
    const int fd = descriptor(replacement.file_);
    replacement.file_ = kNoFile;
    if (close(fd) != 0 && errno != EINTR) fail_with(errno);
}

namespace {

// What holds a name, as a message says it.
std::string entry_words(mode_t mode, bool of_another_user) {
    std::string words;
    switch (mode & S_IFMT) {
    case S_IFDIR: words = "a directory"; break;
    case S_IFREG: words = "a file"; break;
    case S_IFLNK: words = "a link"; break;
    case S_IFIFO: words = "a FIFO"; break;
    case S_IFSOCK: words = "a socket"; break;
    case S_IFCHR:
    case S_IFBLK: words = "a device"; break;
    default: words = "an entry"; break;
    }
    return of_another_user ? words + " of another user" : words;
}

// In a sticky directory only the owner of an entry, of the directory, or
// root may rename over it.
bool sticky_for_the_runner(const HeldDirectory& directory) {
    struct stat st;
    if (fstat(descriptor(directory), &st) != 0) fail_with(errno);
    return (st.st_mode & S_ISVTX) != 0 && st.st_uid != runner() && runner() != 0;
}

// Fails when what holds the name now would stop a new file's rename: a
// directory, or another user's entry where the directory is sticky.
void expect_name_free(const HeldDirectory& directory, const std::string& name) {
    const Entry there = open_entry(directory, name);
    const EntryFacts& facts = there.facts();
    if (there.kind() == EntryKind::none && !facts.planted()) return;
    const bool of_another_user = facts.owner != runner();
    if (S_ISDIR(facts.mode) || (of_another_user && sticky_for_the_runner(directory)))
        fail_not_used(entry_words(facts.mode, of_another_user) + " holds the name");
}

}  // namespace

// The new picture over the old one from its first byte, then the file cut
// to its length. A signal noted meanwhile is acted on only after, so the
// file is never left emptied or half old; only a full disk can leave it cut
// short, in the new picture's bytes.
void Replacement::Steps::rewrite_in_place(Replacement& replacement) {
    const int fd = descriptor(replacement.file_);
    const std::string& bytes = replacement.held_;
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
    replacement.held_.clear();
}

void Replacement::Steps::write_held(Replacement& replacement) {
    write_all(replacement.file_, replacement.held_.data(), replacement.held_.size());
    replacement.held_.clear();
}

bool Replacement::Steps::is_temporary(const Replacement& replacement) {
    return replacement.kind_ == Kind::unnamed_temporary || replacement.kind_ == Kind::named_temporary;
}

Replacement begin_replacement(Location target, const std::function<void(const FileIdentity&)>& refuse) {
    Replacement replacement;
    replacement.target_ = std::move(target);
    try {
        Replacement::Steps::decide_and_open(replacement, refuse);
        // Decided and opened: what the name was is not needed any more.
        replacement.target_.entry = {};
    } catch (...) {
        replacement.abandon();
        throw;
    }
    return replacement;
}

// Everything in /dev is a device or is refused when its file is begun.
// Elsewhere, never what was passed over: a file is made in its place.
bool names_a_device(const Location& target) {
    const Entry& entry = target.entry;
    return is_system_directory(target.directory) || (entry.kind() == EntryKind::other && S_ISCHR(entry.facts().mode));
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

void Replacement::write(const char* bytes, std::size_t size) {
    if (kind_ == Kind::in_place || kind_ == Kind::device) held_.append(bytes, size);
    else write_all(file_, bytes, size);
}

// Only a hint: the sync that follows tells whether the bytes got there.
void Replacement::start_writing_back() {
    if (Steps::is_temporary(*this)) sync_file_range(descriptor(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void Replacement::finish() {
    if (Steps::is_temporary(*this) && sync_written_file(descriptor(file_)) != 0) fail_with(errno);
}

bool Replacement::install_must_hold_signals(bool set_partly_in_place) const {
    return kind_ == Kind::in_place || (kind_ != Kind::device && set_partly_in_place);
}

void Replacement::check_target() const {
    if (Steps::is_temporary(*this)) expect_name_free(target_.directory, target_.name);
}

// ---- what a run would do, told without doing it -----------------------

namespace {

// Closes a descriptor opened only to look.
struct Looking {
    int fd;
    ~Looking() {
        if (fd >= 0) close(fd);
    }
};

// The runner may write what a descriptor opened only to look holds.
bool may_write_looked_at(int fd) {
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    if (faccessat(fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    return faccessat(AT_FDCWD, by_descriptor.c_str(), W_OK, AT_EACCESS) == 0;
}

// A new file can be made in the target's directory, as the temporary is.
void expect_room_for_a_file(const Location& target) {
    if (faccessat(descriptor(target.directory), ".", W_OK | X_OK, AT_EACCESS) != 0) fail_to_create(target, errno);
}

bool in_group(gid_t group) {
    if (group == getegid()) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

// Whether a new file made beside the old one could be given its owner and
// group, as replace_regular_file tries: root gives any; another runner
// only her own file, and only to a group she is in. A new file takes the
// directory's group where that has the set-group-id bit.
bool could_give_back(const struct stat& old, const HeldDirectory& directory) {
    if (runner() == 0) return true;
    if (old.st_uid != runner()) return false;
    struct stat in;
    if (fstat(descriptor(directory), &in) != 0) fail_with(errno);
    const gid_t made = (in.st_mode & S_ISGID) != 0 ? in.st_gid : getegid();
    return old.st_gid == made || in_group(old.st_gid);
}

ReplacementPlan plan_system_entry(const Location& target, const std::function<void(const FileIdentity&)>& refuse) {
    const struct stat st = status_from(target.entry.facts());
    switch (system_way_for(target)) {
    case SystemWay::device:
        refuse(identity_from(st));
        if (!may_write(target)) fail_with(errno);
        break;
    case SystemWay::link_to_device: {
        // Where it leads, looked at without being opened: opening a
        // terminal or a serial line does something of its own.
        const Looking led_to{retry_interrupted(
            [&] { return openat(descriptor(target.directory), target.name.c_str(), O_PATH | O_CLOEXEC); })};
        if (led_to.fd < 0) fail_with(errno);
        struct stat opened;
        if (fstat(led_to.fd, &opened) != 0) fail_with(errno);
        expect_device(opened);
        refuse(identity_from(opened));
        if (!may_write_looked_at(led_to.fd)) fail_with(errno);
        break;
    }
    }
    return ReplacementPlan::device;
}

}  // namespace

ReplacementPlan plan_replacement(const Location& target, const std::function<void(const FileIdentity&)>& refuse) {
    const struct stat st = status_from(target.entry.facts());
    const Way way = way_for(target);
    switch (way) {
    case Way::system_entry: return plan_system_entry(target, refuse);
    case Way::new_file:
    case Way::over_link:
        expect_room_for_a_file(target);
        expect_name_free(target.directory, target.name);
        return way == Way::new_file ? ReplacementPlan::new_file : ReplacementPlan::over_link;
    case Way::regular_file:
        refuse(identity_from(st));
        if (!may_write(target)) fail_refused(errno, target, Refused::writing);
        expect_room_for_a_file(target);
        if (!could_give_back(st, target.directory)) {
            if (st.st_nlink > 1) fail_other_names(st.st_nlink);
            return ReplacementPlan::in_place;
        }
        expect_name_free(target.directory, target.name);
        return ReplacementPlan::over_file;
    case Way::device:
        refuse(identity_from(st));
        if (!may_write(target)) fail_refused(errno, target, Refused::writing);
        return ReplacementPlan::device;
    }
    return ReplacementPlan::device;  // every way is one of those above
}

void Installation::install(Replacement& replacement) {
    using Kind = Replacement::Kind;
    using Steps = Replacement::Steps;
    Installed done{Placed::for_good, kNoFile, {}, {}};
    switch (replacement.kind_) {
    case Kind::none: done.placed = Placed::nothing; break;
    case Kind::unnamed_temporary: Steps::name_temporary(replacement); [[fallthrough]];
    case Kind::named_temporary: done = rename_into_place(replacement, add_directory(replacement.target_)); break;
    case Kind::in_place:
        Steps::rewrite_in_place(replacement);
        if (sync_written_file(descriptor(replacement.file_)) != 0) fail_with(errno);
        Steps::close_written(replacement);
        break;
    case Kind::device:
        Steps::write_held(replacement);
        Steps::close_written(replacement);
        break;
    }
    replacement.kind_ = Kind::none;
    installed_.push_back(std::move(done));
}

// The temporary takes the target's name in exchange for what held it,
// which then waits under the temporary's name until the whole set is in;
// or onto a name that holds nothing. Either can be put back. Where the
// file system cannot swap names (EINVAL) it is renamed over the old entry
// for good.
Installation::Installed Installation::rename_into_place(Replacement& replacement, FileHandle held) {
    Replacement::Steps::close_written(replacement);
    const int directory = descriptor(replacement.target_.directory);
    const std::string& temporary = replacement.temporary_;
    const std::string& target = replacement.target_.name;
    // Twice at most: a name taken between the two tries is exchanged with.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (rename_display_file(directory, temporary.c_str(), target.c_str(), RENAME_EXCHANGE) == 0) {
            // A directory planted in the last moment would stay under the
            // temporary's name: it goes back, and the rename fails as it
            // would have.
            struct stat aside;
            if (fstatat(directory, temporary.c_str(), &aside, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(aside.st_mode)) {
                rename_display_file(directory, temporary.c_str(), target.c_str(), RENAME_EXCHANGE);
                fail_with(EISDIR);
            }
            Installed done{Placed::exchanged, held, target, temporary};
            replacement.temporary_.clear();
            return done;
        }
        if (errno != ENOENT) break;
        if (rename_display_file(directory, temporary.c_str(), target.c_str(), RENAME_NOREPLACE) == 0) {
            replacement.temporary_.clear();
            return {Placed::into_nothing, held, target, {}};
        }
        if (errno != EEXIST) break;
    }
    if (errno != EINVAL || rename_display_file(directory, temporary.c_str(), target.c_str(), 0) != 0)
        fail_with(errno);  // the temporary still its own, for abandon to remove
    replacement.temporary_.clear();
    return {Placed::for_good, kNoFile, {}, {}};
}

std::vector<std::size_t> Installation::put_back() {
    std::vector<std::size_t> still_new;
    for (std::size_t i = installed_.size(); i-- > 0;) {
        const Installed& done = installed_[i];
        const int directory = descriptor(done.directory);
        bool back = false;
        switch (done.placed) {
        case Placed::nothing: back = true; break;
        case Placed::exchanged:
            back = done.directory != kNoFile &&
                   rename_display_file(directory, done.aside.c_str(), done.target.c_str(), RENAME_EXCHANGE) == 0;
            // The new file, aside now.
            if (back) unlinkat(directory, done.aside.c_str(), 0);
            break;
        case Placed::into_nothing:
            back = done.directory != kNoFile && unlinkat(directory, done.target.c_str(), 0) == 0;
            break;
        case Placed::for_good: break;
        }
        if (!back) still_new.insert(still_new.begin(), i);
    }
    keep_new();
    return still_new;
}

void Installation::keep_new() {
    for (const Installed& done : installed_)
        if (done.placed == Placed::exchanged && done.directory != kNoFile)
            unlinkat(descriptor(done.directory), done.aside.c_str(), 0);
    installed_.clear();
}

void Replacement::abandon() {
    if (file_ != kNoFile) close(descriptor(file_));
    file_ = kNoFile;
    if (kind_ == Kind::named_temporary) unlinkat(descriptor(target_.directory), temporary_.c_str(), 0);
    temporary_.clear();
    held_.clear();
    kind_ = Kind::none;
}

// ---- directories whose renames are to be synced -----------------------

Installation::~Installation() { forget(); }

FileHandle Installation::add_directory(const Location& renamed) {
    const DirectoryFacts& facts = renamed.directory.facts();
    for (const Pending& pending : pending_)
        if (pending.device == facts.device && pending.inode == facts.inode) return pending.directory;
    // Syncing needs the directory open for reading; one the runner may only
    // search and write cannot be synced, and its renames stand as they are.
    int fd = openat(descriptor(renamed.directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool syncable = fd >= 0;
    if (!syncable) fd = fcntl(descriptor(renamed.directory), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return kNoFile;
    pending_.push_back({fd, facts.device, facts.inode, renamed.directory_path, syncable});
    return fd;
}

void Installation::sync_directories() {
    keep_new();
    for (const Pending& pending : pending_) {
        // Some file systems cannot sync a directory; the rename itself stands.
        if (pending.syncable && fsync(descriptor(pending.directory)) != 0 && errno != EINVAL && errno != EROFS) {
            const int error = errno;
            const std::string path = pending.path;
            forget();
            fail_about(path, std::strerror(error));
        }
    }
    forget();
}

void Installation::forget() {
    keep_new();
    for (const Pending& pending : pending_) close(descriptor(pending.directory));
    pending_.clear();
}

}  // namespace lumeko::platform
