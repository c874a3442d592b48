// SPDX-License-Identifier: MIT
#pragma once
// What the text reader and the display set of one run share. A run reads
// or writes one file at a time, so one block buffer serves both; and the
// lookups of every path it opens share what they keep (see LookupCache).

#include <cstddef>
#include <memory>

#include "dos/dos_path.h"

namespace lumeko {

class FileWork {
public:
    static constexpr std::size_t kBufferSize = 128 * 1024;

    FileWork();
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

    // The buffer, for the file being opened; the error trap while another
    // file of the run still has it.
    char* take_buffer();
    void give_back_buffer() { buffer_taken_ = false; }

    LookupCache& lookups() { return lookups_; }

private:
    // Page-aligned: the kernel copies a block into a buffer that is not
    // several times slower on some processors.
    struct AlignedDelete {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char[], AlignedDelete> buffer_;
    bool buffer_taken_ = false;
    LookupCache lookups_;
};

}  // namespace lumeko
