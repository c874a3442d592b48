// SPDX-License-Identifier: MIT
// Reading an existing file on Linux.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/descriptors.h"
#include "platform/linux/held_entries.h"
#include "platform/linux/interrupted_call.h"
#include "platform/reading.h"

namespace lumeko::platform {

// ---- reading ----------------------------------------------------------

OpenedFile open_existing_file(const Location& file) {
    if (file.entry.kind() == EntryKind::none) fail_with(ENOENT);
    if (file.entry.kind() == EntryKind::directory) fail_with(EISDIR);
    bool by_name = false;
    const int fd = reopen(file, O_RDONLY | O_NOCTTY, &by_name);
    if (fd < 0) fail_refused(errno, file, Refused::reading);
    // Through /proc it is the very file the entry holds, and it is as the
    // entry's one look found it; by its name it must be checked.
    if (!by_name && file.entry.facts().identity) return {fd, *file.entry.facts().identity};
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

}  // namespace lumeko::platform
