// SPDX-License-Identifier: MIT
#pragma once
// A copy of what can be read only once (see handles.h for what every
// platform header promises).

#include <cstddef>
#include <string>

#include "platform/handles.h"

namespace lumeko::platform {

// ---- a copy of what can be read only once -----------------------------

// A file of the run's own in the directory for temporary files (TMPDIR,
// else /tmp, on Linux; the user's temporary directory on Windows), open to
// write and to read back, that nobody else can open by a name and that is
// gone once closed (close_reading_file).
struct ScratchFile {
    FileHandle file = kNoFile;
    std::string directory;  // for messages
};
ScratchFile create_scratch_file();
// All of the bytes at the end of the copy, or the error trap with its
// reason and the directory (a full one among others).
void append_to_scratch(const ScratchFile& scratch, const char* bytes, std::size_t size);

}  // namespace lumeko::platform
