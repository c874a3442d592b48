// SPDX-License-Identifier: MIT
#include "dos/tag_file_passes.h"

#include "base/failure.h"

namespace lumeko {

TagFilePasses::TagFilePasses() : ends_(std::make_unique<LineEndTable>()) {}

std::uint64_t TagFilePasses::count_lines(TextFile& file) {
    usable_ = false;
    // From anywhere else, the count and the line ends would be the rest's.
    if (!file.at_start_of_data()) fail("counting starts at the top");
    const platform::FileIdentity before = file.identity();
    LineCounter counter(*ends_, best_scan_kernel(), file.offset());
    for (std::string_view block; !(block = file.next_block()).empty();) {
        if (!counter.scan(block.data(), block.size())) break;  // a Ctrl-Z
    }
    // Remembered only for a file that stood still while it was counted.
    counted_ = file.identity();
    usable_ = counted_.regular && counted_ == before;
    return counter.lines();
}

std::uint64_t TagFilePasses::skip_counted_lines(TextFile& file, std::uint64_t lines) {
    if (!usable_ || !file.at_start_of_data() || file.identity() != counted_) return 0;
    const LineEnd* end = ends_->last_at_or_before(lines);
    if (end == nullptr || !file.restart_at(end->end_offset)) return 0;
    // From that line's own CR or LF, read_line takes exactly its line end,
    // an LF right after the CR included.
    file.read_line();
    return end->lines;
}

std::string TagFilePasses::fetch_line(TextFile& file, std::uint64_t number) {
    std::string line;
    for (std::uint64_t read = skip_counted_lines(file, number - 1); read < number; ++read) {
        if (file.at_end_of_file()) fail("has fewer lines than were counted; it changed during the run");
        line = file.read_line();
    }
    return line;
}

}  // namespace lumeko
