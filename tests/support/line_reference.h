// SPDX-License-Identifier: MIT
#pragma once
// The DOS line rules of a tag file in their plainest form, for the tests
// and the fuzz targets to hold every reader and counter against: the data
// is everything before the first Ctrl-Z; while any of it is left, one line
// is read. A CR ends the line unless the byte before it, in this line, was
// an LF (a Unix line end is text, and so is the CR right after it); an LF
// right after the ending CR belongs to that line end; NULs are no text. A
// line of more than 32,766 bytes, NULs included, is a failure, and nothing
// after it is read. Written from the rules alone, whole buffer at once, so it shares
// no code and no state machine with what it checks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumeko_reference {

inline constexpr std::size_t kLongestText = 32766;

struct ReferenceLines {
    std::vector<std::string> texts;         // each line's text, NULs dropped
    std::vector<std::uint64_t> cr_offsets;  // of each line's ending CR; a last line may have none
    bool too_long = false;                  // reading fails after `texts`
    std::uint64_t count() const { return texts.size(); }
};

inline ReferenceLines reference_lines(std::string_view bytes) {
    const std::string_view data = bytes.substr(0, bytes.find('\x1a'));
    ReferenceLines lines;
    std::size_t start = 0;
    while (start < data.size()) {
        // The line ends at its first CR that does not follow one of its LFs.
        std::size_t cr = data.find('\r', start);
        while (cr != std::string_view::npos && cr > start && data[cr - 1] == '\n') cr = data.find('\r', cr + 1);
        const std::size_t stop = cr == std::string_view::npos ? data.size() : cr;
        if (stop - start > kLongestText) {
            lines.too_long = true;
            return lines;
        }
        std::string text(data.substr(start, stop - start));
        if (text.find('\0') != std::string::npos) text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        lines.texts.push_back(std::move(text));
        if (stop == data.size()) break;
        lines.cr_offsets.push_back(cr);
        start = cr + 1;
        if (start < data.size() && data[start] == '\n') ++start;
    }
    return lines;
}

}  // namespace lumeko_reference
