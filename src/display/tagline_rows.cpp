// SPDX-License-Identifier: MIT
#include "display/tagline_rows.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumeko {

namespace {

constexpr char kSpace = ' ';
constexpr char kCutMark[] = "...";
constexpr std::size_t kCutMarkWidth = 3;

// One row cut from the front of a text: its bytes, and where the next row
// may start (the spaces after the break not yet skipped).
struct Cut {
    std::string_view row;
    std::size_t end = 0;
};

// The longest start of `text` of at most `width` bytes that holds a byte
// other than a space and ends where a word does (before a space, or at
// the end of the text when `at_end_too`), its trailing spaces taken off;
// with no such start, as a word wider than the row has none, the first
// `width` bytes.
Cut cut_row(std::string_view text, std::size_t width, bool at_end_too) {
    const std::size_t first_word = text.find_first_not_of(kSpace);
    if (first_word != std::string_view::npos) {
        const bool ends_at_text_end = at_end_too && text.size() <= width;
        std::size_t end = ends_at_text_end ? text.size() : std::min(width, text.size() - 1);
        // From the widest candidate back: the first one before a space is
        // the break. A start that ends before the first word holds only
        // spaces and is no row.
        if (!ends_at_text_end)
            while (end > first_word && text[end] != kSpace) --end;
        if (end > first_word) {
            const std::size_t last_byte = text.find_last_not_of(kSpace, end - 1);
            return {text.substr(0, last_byte + 1), end};
        }
    }
    const std::size_t taken = std::min(width, text.size());
    return {text.substr(0, taken), taken};
}

std::size_t skip_spaces(std::string_view text, std::size_t from) {
    while (from < text.size() && text[from] == kSpace) ++from;
    return from;
}

// The rows of a text wider than `width`, each with where it starts.
std::vector<std::pair<std::size_t, std::string_view>> cut_rows(std::string_view text, std::size_t width) {
    std::vector<std::pair<std::size_t, std::string_view>> rows;
    std::size_t at = 0;
    do {
        const Cut cut = cut_row(text.substr(at), width, true);
        rows.emplace_back(at, cut.row);
        at = skip_spaces(text, at + cut.end);
    } while (at < text.size());
    return rows;
}

}  // namespace

std::vector<std::string> rows_of(std::string_view text, std::size_t width) {
    if (text.size() <= width) return {std::string(text)};
    std::vector<std::string> rows;
    for (const auto& row : cut_rows(text, width)) rows.emplace_back(row.second);
    return rows;
}

DisplayTagline lay_out_tagline(std::string_view tagline) {
    DisplayTagline laid_out;
    std::string shown(tagline);
    if (tagline.size() <= kBoxRowWidth) {
        laid_out.box_rows.push_back(centre_tagline(shown));
    } else {
        std::vector<std::pair<std::size_t, std::string_view>> rows = cut_rows(tagline, kBoxRowWidth);
        if (rows.size() > kBoxRowLimit) {
            // The third row is made again, shorter, to end in "..."; the
            // RIP text stops where it does.
            rows.resize(kBoxRowLimit);
            const std::size_t third = rows.back().first;
            const Cut cut = cut_row(tagline.substr(third), kBoxRowWidth - kCutMarkWidth, false);
            shown = std::string(tagline.substr(0, third + cut.row.size())) + kCutMark;
            rows.back().second = std::string_view(shown).substr(third);
        }
        for (const auto& row : rows) laid_out.box_rows.push_back(centre_tagline(std::string(row.second)));
    }
    laid_out.rip_rows = rows_of(shown, kRipRowWidth);
    return laid_out;
}

}  // namespace lumeko
