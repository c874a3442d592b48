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

}  // namespace lumeko_test
