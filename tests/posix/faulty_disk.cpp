// SPDX-License-Identifier: MIT
// A disk that fails on demand: linked into the test program
// lumeko_faulty_disk in place of the Linux disk_calls.cpp, it does what the
// real calls do unless LUMEKO_TEST_DISK_FAULTS says otherwise:
//   sync=N        the Nth sync of a written display file (counted from 1)
//                 reports a lost write (EIO), as a failing disk does
//   no-unnamed    the file system has no unnamed files (EOPNOTSUPP), as
//                 on a network share or an older kernel
//   no-proc       /proc is not mounted: a file looked at is opened again
//                 by its name (ENOENT from /proc/self/fd)
//   swap-link=NAME  with no-proc: right before the file looked at as NAME
//                 is opened again by name, NAME.link (a link or a plain
//                 file the test made) is renamed over it, as an attacker
//                 racing the run would
//   no-link       an unnamed file cannot be given a name (EPERM), as for
//                 a run that is not root, without /proc, before Linux 6.10
//   link-full     nor can it for a full disk (ENOSPC)
//   rename=N      the Nth rename of a display file (counted from 1, those
//                 that put files back too) fails as if a directory had
//                 just been planted at its target (EISDIR)
//   no-exchange   the file system cannot swap two names, nor refuse to
//                 replace one (EINVAL for renameat2's flags), as on NFS
//   crash=KIND    the first sync of a display file faults for real, as a
//                 bug of the run would: segv writes to a page it may not
//                 (SIGSEGV), bus reads past the end of a mapped empty file
//                 (SIGBUS), trap runs the processor's trap instruction
//                 (SIGILL, or SIGTRAP on 64-bit ARM)
// Words are separated by spaces.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/linux/disk_calls.h"

namespace {

std::string faults() {
    const char* words = std::getenv("LUMEKO_TEST_DISK_FAULTS");
    return words ? " " + std::string(words) + " " : "";
}

bool has_fault(const std::string& word) { return faults().find(" " + word + " ") != std::string::npos; }

int failing_sync() {
    const std::string all = faults();
    const std::size_t at = all.find(" sync=");
    return at == std::string::npos ? 0 : std::atoi(all.c_str() + at + 6);
}

int syncs_so_far = 0;
int renames_so_far = 0;

std::string word_value(const std::string& key) {
    const std::string all = faults();
    const std::size_t at = all.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const std::size_t start = at + key.size() + 2;
    return all.substr(start, all.find(' ', start) - start);
}

// The path the held descriptor was looked up by, as /proc (which the test
// machine has) tells it.
std::string held_path(int held) {
    char path[PATH_MAX];
    const ssize_t size = readlink(("/proc/self/fd/" + std::to_string(held)).c_str(), path, sizeof path - 1);
    return size < 0 ? "" : std::string(path, static_cast<std::size_t>(size));
}

void swap_in_link(int held) {
    const std::string name = word_value("swap-link");
    const std::string path = held_path(held);
    if (name.empty() || path.size() <= name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0 ||
        path[path.size() - name.size() - 1] != '/')
        return;
    rename((path + ".link").c_str(), path.c_str());
}

void crash_if_asked() {
    const std::string kind = word_value("crash");
    if (kind == "segv") {
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
    } else if (kind == "bus") {
        FILE* empty = tmpfile();
        void* page = empty ? mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(empty), 0) : MAP_FAILED;
        if (page != MAP_FAILED) (void)*static_cast<volatile char*>(page);
    } else if (kind == "trap") {
        __builtin_trap();
    }
}

}  // namespace

namespace lumeko::platform {

int sync_written_file(int fd) {
    crash_if_asked();
    if (++syncs_so_far == failing_sync()) {
        errno = EIO;
        return -1;
    }
    return fsync(fd);
}

int open_unnamed_file(int directory, mode_t mode) {
    if (has_fault("no-unnamed")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

int name_unnamed_file(int fd, int directory, const char* name) {
    if (has_fault("no-link") || has_fault("link-full")) {
        errno = has_fault("no-link") ? EPERM : ENOSPC;
        return -1;
    }
    if (linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return -1;
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, by_descriptor.c_str(), directory, name, AT_SYMLINK_FOLLOW);
}

int rename_display_file(int directory, const char* from, const char* to, unsigned flags) {
    const std::string failing = word_value("rename");
    if (++renames_so_far == std::atoi(failing.c_str())) {
        errno = EISDIR;
        return -1;
    }
    if (flags != 0 && has_fault("no-exchange")) {
        errno = EINVAL;
        return -1;
    }
    return renameat2(directory, from, directory, to, flags);
}

int reopen_held_file(int held, int flags) {
    if (has_fault("no-proc")) {
        swap_in_link(held);
        errno = ENOENT;
        return -1;
    }
    return open(("/proc/self/fd/" + std::to_string(held)).c_str(), flags);
}

}  // namespace lumeko::platform
