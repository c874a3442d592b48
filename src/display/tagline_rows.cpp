// SPDX-License-Identifier: MIT
#include "display/tagline_rows.h"

#include <algorithm>
#include <array>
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
// Rows of a text: one as it stands when it fits, else cut at its spaces,
// at most `limit` of them. When text other than spaces is left after the
// last, that row is made again to end in "...". The rows are kept as
// places in the text, so that telling what the layout does copies none.
struct RowSpan {
    std::size_t start;
    std::size_t size;  // the "..." not counted
};

struct Rows {
    // Only the first `count` are ever read, so the rest are left as they
    // come: clearing them would cost a wrapped tagline's check more than
    // its layout.
    std::array<RowSpan, std::max(kBoxRowLimit, kRipRowLimit)> rows;
    std::size_t count = 0;
    bool cut = false;  // the last row ends in "..."
    // The bytes of the text shown before the "...".
    std::size_t kept() const { return rows[count - 1].start + rows[count - 1].size; }
};

// Into `laid_out`, new: a Rows is copied about at a cost.
void rows_within(std::string_view text, std::size_t width, std::size_t limit, Rows& laid_out) {
    if (text.size() <= width) {
        laid_out.rows[laid_out.count++] = {0, text.size()};
        return;
    }
    std::size_t at = 0;
    do {
        if (laid_out.count + 1 == limit) {
            // The last row there is room for: cut shorter if more follows.
            const Cut whole = cut_row(text.substr(at), width, true);
            if (skip_spaces(text, at + whole.end) < text.size()) {
                const Cut cut = cut_row(text.substr(at), width - kCutMarkWidth, false);
                laid_out.rows[laid_out.count++] = {at, cut.row.size()};
                laid_out.cut = true;
                return;
            }
        }
        const Cut cut = cut_row(text.substr(at), width, true);
        laid_out.rows[laid_out.count++] = {at, cut.row.size()};
        at = skip_spaces(text, at + cut.end);
    } while (at < text.size());
}

std::string row_text(std::string_view text, const Rows& rows, std::size_t row) {
    std::string bytes(text.substr(rows.rows[row].start, rows.rows[row].size));
    if (rows.cut && row + 1 == rows.count) bytes += kCutMark;
    return bytes;
}

// The box's rows and the RIP text's. The RIP text is what the box shows.
// Seven rows hold all of it unless long runs of spaces keep its words
// apart; then the seventh is cut the same way, so that no row falls below
// the panel.
struct Layout {
    std::string_view tagline;
    Rows box;
    std::string box_shows;  // where the box cut: the tagline up to its "...", and that
    Rows rip;
    std::string_view rip_text() const { return box.cut ? std::string_view(box_shows) : tagline; }
};

Layout layout_of(std::string_view tagline) {
    Layout layout;
    layout.tagline = tagline;
    rows_within(tagline, kBoxRowWidth, kBoxRowLimit, layout.box);
    if (layout.box.cut) layout.box_shows = std::string(tagline.substr(0, layout.box.kept())) + kCutMark;
    rows_within(layout.rip_text(), kRipRowWidth, kRipRowLimit, layout.rip);
    return layout;
}

// Where the box cut, or else where the RIP text did. Where both did, the
// box's cut is the one told: the RIP text is then what the box shows.
TaglineFit fit_of(const Layout& layout) {
    TaglineFit fit;
    fit.box_rows = layout.box.count;
    if (layout.box.cut)
        fit.cut = TaglineCut{layout.box.kept(), layout.box.count,
                             row_text(layout.tagline, layout.box, layout.box.count - 1), false};
    else if (layout.rip.cut)
        fit.cut = TaglineCut{layout.rip.kept(), layout.rip.count,
                             row_text(layout.tagline, layout.rip, layout.rip.count - 1), true};
    return fit;
}

}  // namespace

TaglineFit fit_of_tagline(std::string_view tagline) { return fit_of(layout_of(tagline)); }

DisplayTagline lay_out_tagline(std::string_view tagline) {
    const Layout layout = layout_of(tagline);
    DisplayTagline laid_out;
    for (std::size_t row = 0; row < layout.box.count; ++row)
        laid_out.box_rows.push_back(centre_tagline(row_text(tagline, layout.box, row)));
    for (std::size_t row = 0; row < layout.rip.count; ++row)
        laid_out.rip_rows.push_back(row_text(layout.rip_text(), layout.rip, row));
    laid_out.fit = fit_of(layout);
    return laid_out;
}

}  // namespace lumeko
