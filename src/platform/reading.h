// SPDX-License-Identifier: MIT
#pragma once
// Reading an existing file in blocks (see handles.h for what every
// platform header promises).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/entries.h"
#include "platform/handles.h"

namespace lumeko::platform {

// ---- reading ------------------------------------------------------------

// An existing file that is not a directory, opened to read from the top:
// the very one the lookup found, never a name someone put there since;
// with what it was as it was opened.
struct OpenedFile {
    FileHandle handle = kNoFile;
    FileIdentity identity;
};
OpenedFile open_existing_file(const Location& file);
// A pipe, a FIFO, a socket or a character device (a terminal, /dev/zero):
// its bytes come once, and reading it again gives others, or waits.
bool reads_only_once(FileHandle file);
// Up to `size` bytes into `into`; 0 at the end of the file.
std::size_t read_block(FileHandle file, char* into, std::size_t size);
// Moves the reading position; false where the file cannot seek.
bool seek_to(FileHandle file, std::uint64_t offset);
FileIdentity identity_of(FileHandle file);
// What an entry found by a lookup is, where the system can tell without
// opening it; nothing for a name that is missing.
std::optional<FileIdentity> identity_of(const Entry& entry);
void close_reading_file(FileHandle file);

}  // namespace lumeko::platform
