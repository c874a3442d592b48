// SPDX-License-Identifier: MIT
#include "dos/file_work.h"

#include <new>

#include "base/failure.h"

namespace lumeko {

namespace {

// Allocates one block buffer up front and lends it to one taker at a time.
constexpr std::align_val_t kBufferAlignment{4096};

}  // namespace

// Memory from the aligned new[] must be freed with the same alignment; a plain delete[] would be
// undefined behaviour.
void FileWork::AlignedDelete::operator()(char* bytes) const { ::operator delete[](bytes, kBufferAlignment); }

FileWork::FileWork() : buffer_(static_cast<char*>(::operator new[](kBufferSize, kBufferAlignment))) {}

char* FileWork::take_buffer() {
    if (buffer_taken_) fail("a file is already open");
    buffer_taken_ = true;
    return buffer_.get();
}

}  // namespace lumeko
