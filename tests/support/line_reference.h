// SPDX-License-Identifier: MIT
#pragma once
// The line rules of a tag file in their plainest form, for the tests and
// the fuzz targets to hold every reader and counter against: the data is
// everything before the first Ctrl-Z; while any of it is left, one line is
// read. A line ends at its first CR or LF; an LF right after that CR
// belongs to the line end; NULs are no text. A line of more than 32,766
// bytes, NULs included, is a failure, and nothing after it is read. The
// taglines are the lines with text left.
// Written from the rules alone, whole buffer at once, so it shares no code
// and no state machine with what it checks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumeko_reference {

inline constexpr std::size_t kLongestText = 32766;

struct ReferenceLines {
    std::vector<std::string> texts;             // each line's text, NULs dropped
    std::vector<std::uint64_t> end_offsets;     // of each line's ending CR or LF; a last line may have none
    std::vector<std::uint64_t> taglines_ended;  // at each of end_offsets: the taglines so far, its line's included
    bool too_long = false;                      // reading fails after `texts`
    std::uint64_t count() const { return texts.size(); }

    std::vector<std::string> taglines() const {
        std::vector<std::string> kept;
        for (const std::string& text : texts)
            if (!text.empty()) kept.push_back(text);
        return kept;
    }
    std::uint64_t tagline_count() const {
        return static_cast<std::uint64_t>(
            std::count_if(texts.begin(), texts.end(), [](const std::string& text) { return !text.empty(); }));
    }
};

// The lines from byte `first` on (offsets stay those of `bytes`).
inline ReferenceLines reference_lines(std::string_view bytes, std::size_t first = 0) {
    const std::string_view data = bytes.substr(0, bytes.find('\x1a'));
    ReferenceLines lines;
    std::size_t start = first;
    while (start < data.size()) {
        const std::size_t end = data.find_first_of("\r\n", start);
        const std::size_t stop = end == std::string_view::npos ? data.size() : end;
        if (stop - start > kLongestText) {
            lines.too_long = true;
            return lines;
        }
        std::string text(data.substr(start, stop - start));
        if (text.find('\0') != std::string::npos) text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        const bool tagline = !text.empty();
        lines.texts.push_back(std::move(text));
        if (stop == data.size()) break;
        lines.end_offsets.push_back(end);
        lines.taglines_ended.push_back((lines.taglines_ended.empty() ? 0 : lines.taglines_ended.back()) +
                                       (tagline ? 1 : 0));
        start = end + 1;
        if (data[end] == '\r' && start < data.size() && data[start] == '\n') ++start;
    }
    return lines;
}

// As a text file is read: a UTF-8 byte-order mark at its very start is no
// part of the first line.
inline std::size_t byte_order_mark_length(std::string_view bytes) {
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}
inline ReferenceLines reference_file_lines(std::string_view bytes) {
    return reference_lines(bytes, byte_order_mark_length(bytes));
}

}  // namespace lumeko_reference
