// SPDX-License-Identifier: MIT
#include "dos/tag_file_passes.h"

#include "base/failure.h"
#include "platform/reading.h"

namespace lumeko {

TagFilePasses::TagFilePasses() : ends_(std::make_unique<LineEndTable>()) {}

TagFilePasses::~TagFilePasses() { drop_copy(); }

void TagFilePasses::drop_copy() {
    if (copy_.file != platform::kNoFile) platform::close_reading_file(copy_.file);
    copy_.file = platform::kNoFile;
}

std::uint64_t TagFilePasses::count_taglines(TextReader& file) {
    usable_ = false;
    drop_copy();
    // From anywhere else, the count and the line ends would be the rest's.
    if (!file.at_start_of_data()) fail("counting starts at the top");
    if (file.reads_only_once() || file.reads_utf16()) return count_while_copying(file);
    const platform::FileIdentity before = file.opened_identity();
    LineCounter counter(*ends_, best_scan_kernel(), file.offset());
    for (std::string_view block; !(block = file.next_block()).empty();) {
        if (!counter.scan(block.data(), block.size())) break;  // a Ctrl-Z
    }
    // Remembered only for a file that stood still while it was counted.
    counted_ = file.identity();
    usable_ = counted_.regular && counted_ == before;
    return counter.taglines();
}

// `make-tags | lumeko /dev/stdin`, a FIFO, a terminal: the bytes go into a
// file of the run's own as they are counted, so the fetch pass finds the
// very lines that were counted. The copy ends where the counting does: at
// a Ctrl-Z, or at a line too long (/dev/zero ends there, 32 KiB in), and
// it holds the bytes at the offsets the line ends were noted at. A UTF-16
// file is copied as the UTF-8 it reads as, the fetch then reading UTF-8.
std::uint64_t TagFilePasses::count_while_copying(TextReader& file) {
    copy_ = platform::create_scratch_file();
    const std::string_view mark = file.byte_order_mark();
    platform::append_to_scratch(copy_, mark.data(), mark.size());
    LineCounter counter(*ends_, best_scan_kernel(), file.offset());
    for (std::string_view block; !(block = file.next_block()).empty();) {
        const bool more = counter.scan(block.data(), block.size());
        platform::append_to_scratch(copy_, block.data(), block.size());
        if (!more) break;  // a Ctrl-Z
    }
    counted_ = platform::identity_of(copy_.file);
    usable_ = true;  // nobody else can change the copy
    return counter.taglines();
}

TagFilePasses::Opened TagFilePasses::open_again(TextReader& file, std::string_view path, std::string_view typed) {
    if (copy_.file == platform::kNoFile) {
        file.open_for_reading(path, typed);
        return Opened::tag_file;
    }
    const platform::FileHandle copy = copy_.file;
    copy_.file = platform::kNoFile;  // the reader closes it now
    file.open_copy(copy, typed.empty() ? path : typed);
    return Opened::copy;
}

std::uint64_t TagFilePasses::skip_counted_taglines(TextReader& file, std::uint64_t taglines) {
    if (!usable_ || !file.at_start_of_data() || file.opened_identity() != counted_) return 0;
    const LineEnd* end = ends_->last_at_or_before(taglines);
    if (end == nullptr || !file.restart_at(end->end_offset)) return 0;
    // From that line's own CR or LF, read_line takes exactly its line end,
    // an LF right after the CR included.
    file.read_line();
    return end->taglines;
}

std::string TagFilePasses::fetch_tagline(TextReader& file, std::uint64_t number) {
    for (std::uint64_t passed = skip_counted_taglines(file, number - 1);;) {
        if (file.at_end_of_file()) fail("has fewer lines than were counted; it changed during the run");
        std::string line = file.read_line();
        // An empty line is no tagline: read past, as the count passed it.
        if (!line.empty() && ++passed == number) return line;
    }
}

}  // namespace lumeko
