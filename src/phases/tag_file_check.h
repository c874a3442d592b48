// SPDX-License-Identifier: MIT
#pragma once
// The tag file checked by the rules a run reads it by, in one pass that
// writes nothing (a pipe is checked as it flows): what callers would be
// shown of each line, told line by line, and what would end a run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dos/text_reader.h"

namespace lumeko {

// What the pictures make of a tagline as drawn: the display layer lays
// taglines out, and the phases do not include it, so the run sequence
// hands the check the layout its writers use.
struct LaidOutTagline {
    std::size_t rows = 1;  // of the box
    bool cut = false;
    std::size_t kept = 0;          // where cut: bytes shown before the "..."
    std::size_t cut_row = 0;       // the row that ends in "...", from 1
    std::string cut_row_text;      // that row, "..." and all
    bool cut_in_rip_text = false;  // the box shows it all, the RIP text not
};
using TaglineLayout = LaidOutTagline (*)(std::string_view drawn);

struct TagFileCheckHooks {
    // Each finding of the file, on its line (0 for the file as a whole), in
    // the order of the lines, as it is made: a tag file of gibibytes is
    // never held. The text lasts only for the call.
    std::function<void(std::uint64_t line, std::string_view text)> finding;
    // Each tagline, from 1, as a run draws it and lays it out; may be empty.
    std::function<void(std::uint64_t number, std::string_view drawn, const LaidOutTagline&)> tagline;
};

struct TagFileSummary {
    std::uint64_t taglines = 0;
    std::uint64_t empty_lines = 0;         // skipped, as a run skips them
    std::uint64_t wrapped = 0;             // into more than one row, all shown
    std::uint64_t cut = 0;                 // cut off with "..."
    std::uint64_t with_question_mark = 0;  // showing a "?" that was no "?" in the file
    bool run_would_fail = false;           // unreadable, a line too long, no taglines
    bool unmarked_utf16 = false;           // UTF-16 without a mark, as its first bytes look
};

// Reads the tag file just opened to the end of its data.
TagFileSummary check_tag_file(TextReader& file, TaglineLayout layout, const TagFileCheckHooks& hooks);

}  // namespace lumeko
