// SPDX-License-Identifier: MIT
#pragma once
// The calls of a display file's replacement that a disk can refuse in ways
// these machines never show: a sync that reports a lost write (EIO from a
// failing disk or a network share), a file system without unnamed files,
// an unnamed file that cannot be given a name, and a rename that fails or
// a file system that cannot swap two names. Each is defined in
// disk_calls.cpp, a file of its own, so that a test program links a double
// in its place and makes them fail on demand.

#include <sys/types.h>

#include <cerrno>

namespace lumeko::platform {

// fsync of a written display file: 0, or -1 with errno.
int sync_written_file(int fd);
// A new file without a name in `directory`, open to read and write, with
// `mode` less the umask: the descriptor, or -1 with errno.
int open_unnamed_file(int directory, mode_t mode);
// File systems without unnamed files say so in one of these ways.
inline bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }
// The file an O_PATH descriptor holds, opened anew with `flags` through
// /proc/self/fd: the descriptor, or -1 with errno (ENOENT without /proc).
int reopen_held_file(int held, int flags);
// Gives such a file `name` in `directory`: 0, or -1 with errno. Refused
// where linking by descriptor takes a privilege the run lacks and /proc,
// the other way, is missing (kernels before 6.10).
int name_unnamed_file(int fd, int directory, const char* name);

// renameat2 within one directory, with its flags (RENAME_EXCHANGE,
// RENAME_NOREPLACE or none): 0, or -1 with errno (EINVAL where the file
// system takes no such flag).
int rename_display_file(int directory, const char* from, const char* to, unsigned flags);

}  // namespace lumeko::platform
