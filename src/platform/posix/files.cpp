// Files and directories on a POSIX system.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "platform/posix/interrupted_call.h"
#include "run/error_trap.h"

namespace lumeko::platform {

namespace {

// Does the file work through POSIX calls, and failures that must stop the run go to fail. A
// display file passes from begin_replacement through write_all to commit_replacement, or to
// abandon_replacement, which leaves a regular target as it was. The Replacement carries the state
// between these steps: a non-empty temporary means a rename is due, and a file other than kNoFile
// means a descriptor is still open.
int descriptor(FileHandle file) { return static_cast<int>(file); }

// A name for the temporary file that will become the display file. O_EXCL
// does the real work of keeping it private; the name only has to be
// unlikely to be taken.
std::string temporary_name(const std::string& directory, unsigned attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    // Process 1234 at 255 ns, first attempt, gives ".lumeko-1234-ff-0.tmp".
    std::snprintf(name, sizeof name, ".lumeko-%ld-%lx-%u.tmp", static_cast<long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec), attempt);
    return directory == "/" ? "/" + std::string(name) : directory + "/" + name;
}

// "a.ans" gives ".", "/a.ans" gives "/", and "/bbs/a.ans" gives "/bbs".
std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void sync_directory(const std::string& directory) {
    int fd = retry_interrupted([&] { return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    // A directory that cannot be opened is left unsynced without an error.
    if (fd < 0) return;
    // Some file systems cannot sync a directory; the rename itself stands.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        close(fd);
        fail("cannot sync directory");
    }
    close(fd);
}

std::int64_t nanoseconds(const timespec& time) {
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

// ---- reading ----------------------------------------------------------

FileHandle open_existing_file(const std::string& path) {
    int fd = retry_interrupted([&] { return open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) fail("cannot open for reading");
    struct stat st;
    // Opening a directory read-only succeeds, so it is refused here. Asking the descriptor rather
    // than the path checks the very file that was opened.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        fail("not a readable file");
    }
    return fd;
}

std::size_t read_block(FileHandle file, char* into, std::size_t size) {
    // May return fewer bytes than asked for, as from a pipe, so only 0 means the end.
    ssize_t got = retry_interrupted([&] { return read(descriptor(file), into, size); });
    if (got < 0) fail("read error");
    return static_cast<std::size_t>(got);
}

bool seek_to(FileHandle file, std::uint64_t offset) {
    const auto at = static_cast<off_t>(offset);
    return lseek(descriptor(file), at, SEEK_SET) == at;
}

FileIdentity identity_of(FileHandle file) {
    struct stat st;
    if (fstat(descriptor(file), &st) != 0) fail("cannot stat");
    // The values follow the order of FileIdentity's fields. The change time also moves when a
    // rewrite puts the modification time back.
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
            S_ISREG(st.st_mode)};
}

void close_reading_file(FileHandle file) { close(descriptor(file)); }

// ---- replacing a display file -----------------------------------------

Replacement begin_replacement(const std::string& target) {
    Replacement replacement;
    replacement.target = target;
    bool by_rename = true;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail("display path is a directory");
        if (!S_ISREG(st.st_mode)) by_rename = false;  // /dev/null and the like
        replacement.keep_mode = true;
        // Only the permission bits are kept; set-user-ID, set-group-ID and sticky are dropped.
        replacement.mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        fail("display path unusable");
    }

    int fd = -1;
    if (by_rename) {
        const std::string directory = directory_of(target);
        // Only a name already taken is worth another attempt; any other error ends the loop at
        // once.
        for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            // In the target's own directory, because rename cannot cross file systems.
            replacement.temporary = temporary_name(directory, attempt);
            // O_EXCL with O_NOFOLLOW: never write through a name someone
            // else planted in a shared display directory.
            fd = retry_interrupted([&] {
                return open(replacement.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
            });
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) fail("cannot create display file");
    } else {
        // The temporary stays empty here, which tells commit and abandon that there is nothing to
        // rename or remove.
        fd = retry_interrupted([&] { return open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
        if (fd < 0) fail("cannot open display device");
    }
    replacement.file = fd;
    return replacement;
}

void write_all(FileHandle file, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = retry_interrupted([&] { return write(descriptor(file), bytes + done, size - done); });
        // Zero counts as failure too, or the loop could spin without progress.
        if (put <= 0) fail("write failed");  // a full disk among others
        done += static_cast<std::size_t>(put);
    }
}

void commit_replacement(Replacement& replacement) {
    const bool by_rename = !replacement.temporary.empty();
    const int fd = descriptor(replacement.file);
    if (by_rename) {
        // The umask trimmed the mode at creation; fchmod is not subject to it and sets the old
        // bits exactly.
        if (replacement.keep_mode && fchmod(fd, static_cast<mode_t>(replacement.mode)) != 0)
            fail("cannot keep permissions");
        // On disk before the rename, so a crash never leaves an empty file
        // under the display file's name.
        if (fsync(fd) != 0) fail("cannot sync display file");
    }
    // Forgotten before the close, so a later abandon_replacement cannot close a number that may by
    // then belong to another file.
    replacement.file = kNoFile;
    if (close(fd) != 0 && errno != EINTR) fail("close failed");
    if (by_rename) {
        if (rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0)
            fail("cannot replace display file");
        // Cleared only after the rename succeeds: until then abandon_replacement still has the
        // name to remove.
        replacement.temporary.clear();
        sync_directory(directory_of(replacement.target));
    }
}

// Works after a failure at any step, and a second call does nothing, since both fields are reset.
void abandon_replacement(Replacement& replacement) {
    if (replacement.file != kNoFile) close(descriptor(replacement.file));
    replacement.file = kNoFile;
    if (!replacement.temporary.empty()) unlink(replacement.temporary.c_str());
    replacement.temporary.clear();
}

// ---- directories ------------------------------------------------------

bool entry_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as taken.
    return lstat(path.c_str(), &st) == 0;
}

void list_directory(const std::string& directory, const std::function<void(std::string_view)>& each) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        // The view points into readdir's buffer, which the next call may overwrite, so a callback
        // that keeps a name must copy it.
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") each(name);
    }
    closedir(listing);
}

}  // namespace lumeko::platform
