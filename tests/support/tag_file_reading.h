// SPDX-License-Identifier: MIT
#pragma once
// A tag file read through the text reader and the counting pass, each from a
// fresh opening, as the selection phase reads it.

#include <cstdint>
#include <string>
#include <vector>

#include "dos/tag_file_passes.h"
#include "dos/text_reader.h"

namespace lumeko_test {

// The lines read_line gives from the top, as long as the data lasts.
inline std::vector<std::string> read_all_lines(lumeko::TextReader& file, const std::string& path) {
    std::vector<std::string> lines;
    file.open_for_reading(path);
    while (!file.at_end_of_file()) lines.push_back(file.read_line());
    file.close_file();
    return lines;
}

inline std::uint64_t count_taglines_of(lumeko::TagFilePasses& passes, lumeko::TextReader& file,
                                       const std::string& path) {
    file.open_for_reading(path);
    const std::uint64_t count = passes.count_taglines(file);
    file.close_file();
    return count;
}

struct MarkedTagFile {
    std::string name;
    std::string bytes;
    std::vector<std::string> taglines;  // its lines with text, in order
};

// A byte-order mark, then a line of 0 to 2 bytes before the one fetched:
// a restart a mark's length off lands in the line before the short one, so
// the fetch gives the short line for the next.
inline std::vector<MarkedTagFile> marked_files_with_short_lines() {
    const std::string bom = "\xEF\xBB\xBF";
    std::vector<MarkedTagFile> files;
    for (const char* end : {"\r\n", "\n", "\r"}) {
        for (const std::string& shortest : {std::string(), std::string("a"), std::string("ab")}) {
            const std::string name = std::to_string(shortest.size()) + " bytes, line end " +
                                     (end[1] != '\0'   ? "CR LF"
                                      : end[0] == '\r' ? "CR"
                                                       : "LF");
            // An empty line is no tagline, but its line end still moves the
            // offsets the fetch restarts at.
            std::vector<std::string> first = {shortest, "drawn"}, second = {"first", shortest, "drawn", "last"};
            if (shortest.empty()) {
                first = {"drawn"};
                second = {"first", "drawn", "last"};
            }
            files.push_back({"first line: " + name, bom + shortest + end + "drawn" + end, first});
            files.push_back(
                {"second line: " + name, bom + "first" + end + shortest + end + "drawn" + end + "last", second});
        }
    }
    return files;
}

}  // namespace lumeko_test
