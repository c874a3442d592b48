// SPDX-License-Identifier: MIT
#pragma once
// The sysop's terminal in the tests that run the program on a
// pseudo-terminal: an 80 by 25 screen that reads UTF-8 (libvterm), read
// back row by row, as text or with its colours.

#include <vterm.h>

#include <cstdint>
#include <memory>
#include <string>

namespace lumeko_test {

inline std::string utf8_of(std::uint32_t point) {
    std::string out;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    return out;
}

class TerminalScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;

    TerminalScreen() : vt_(vterm_new(kRows, kColumns), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
    }
    explicit TerminalScreen(const std::string& bytes) : TerminalScreen() { feed(bytes); }
    void feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

    // One character per cell, from column 1, without the blank cells at the end.
    std::string text(int row) const {
        std::string text, blanks;
        for (int column = 0; column < kColumns; ++column) {
            const std::uint32_t point = character(cell(row, column));
            if (point == ' ') {
                blanks += ' ';
                continue;
            }
            text += blanks + utf8_of(point);
            blanks.clear();
        }
        return text;
    }
    // The first row that starts with `prefix`, or "" when none does.
    std::string row_starting(const std::string& prefix) const {
        for (int r = 1; r <= kRows; ++r)
            if (text(r).rfind(prefix, 0) == 0) return text(r);
        return "";
    }
    // All 80 cells of a row, each change of colour marked "{foreground/
    // background}" in PC palette numbers: two rows are equal when every
    // cell is, character and colour. A blank shows no foreground ("-"),
    // only its background.
    std::string coloured(int row) const {
        std::string text, colour;
        for (int column = 0; column < kColumns; ++column) {
            const VTermScreenCell here = cell(row, column);
            const std::uint32_t point = character(here);
            const std::string shown = point == ' ' ? "-" : std::to_string(foreground(here));
            const std::string marked = "{" + shown + "/" + std::to_string(background(here)) + "}";
            if (marked != colour) text += colour = marked;
            text += utf8_of(point);
        }
        return text;
    }

private:
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
        return cell;
    }
    static std::uint32_t character(const VTermScreenCell& cell) { return cell.chars[0] == 0 ? ' ' : cell.chars[0]; }
    // The terminal's colour numbers (1 red, 4 blue, 8 to 15 bright) as the
    // PC palette's (1 blue, 4 red, 8 to 15 bright); -1 for a colour given
    // as red, green and blue, which no PC screen has.
    static int pc_colour(const VTermColor& colour) {
        if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
        const int index = colour.indexed.idx;
        return (index & 8) | ((index & 1) << 2) | (index & 2) | ((index & 4) >> 2);
    }
    // A bright foreground is either the colours 8 to 15 or bold with 0 to
    // 7. The terminal's own colours are grey on black.
    static int foreground(const VTermScreenCell& cell) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return cell.attrs.bold ? 15 : 7;
        const int colour = pc_colour(cell.fg);
        return colour >= 0 && colour < 8 && cell.attrs.bold ? colour + 8 : colour;
    }
    static int background(const VTermScreenCell& cell) {
        return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : pc_colour(cell.bg);
    }

    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
};

}  // namespace lumeko_test
