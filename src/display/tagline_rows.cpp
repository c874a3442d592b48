// SPDX-License-Identifier: MIT
#include "display/tagline_rows.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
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

// Rows of a text: one as it stands when it fits, else cut at its spaces,
// at most `limit` of them. When text other than spaces is left after the
// last, that row is made again to end in "...", and `shown` ends there.
struct Rows {
    std::vector<std::string> rows;
    std::string shown;
};

Rows rows_within(std::string_view text, std::size_t width, std::size_t limit) {
    Rows laid_out{{}, std::string(text)};
    if (text.size() <= width) {
        laid_out.rows.push_back(laid_out.shown);
        return laid_out;
    }
    std::size_t at = 0;
    do {
        if (laid_out.rows.size() + 1 == limit) {
            // The last row there is room for: cut shorter if more follows.
            const Cut whole = cut_row(text.substr(at), width, true);
            if (skip_spaces(text, at + whole.end) < text.size()) {
                const Cut cut = cut_row(text.substr(at), width - kCutMarkWidth, false);
                laid_out.rows.push_back(std::string(cut.row) + kCutMark);
                laid_out.shown = std::string(text.substr(0, at + cut.row.size())) + kCutMark;
                return laid_out;
            }
        }
        const Cut cut = cut_row(text.substr(at), width, true);
        laid_out.rows.emplace_back(cut.row);
        at = skip_spaces(text, at + cut.end);
    } while (at < text.size());
    return laid_out;
}

}  // namespace

DisplayTagline lay_out_tagline(std::string_view tagline) {
    DisplayTagline laid_out;
    const Rows box = rows_within(tagline, kBoxRowWidth, kBoxRowLimit);
    for (const std::string& row : box.rows) laid_out.box_rows.push_back(centre_tagline(row));
    // The RIP text is what the box shows. Seven rows hold all of it unless
    // long runs of spaces keep its words apart; then the seventh is cut
    // the same way, so that no row falls below the panel.
    laid_out.rip_rows = rows_within(box.shown, kRipRowWidth, kRipRowLimit).rows;
    return laid_out;
}

}  // namespace lumeko
