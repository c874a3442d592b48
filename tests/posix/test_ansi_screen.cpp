// SPDX-License-Identifier: MIT
// The ANSI display file as a caller sees it: the file is fed to a real
// terminal emulator (libvterm) of 80 columns and 25 rows, and the screen is
// checked cell by cell against the picture, colours included. This catches
// what byte comparisons cannot: a save or restore of the cursor in the
// wrong place, a cursor move one column off, a colour set one piece late.

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "phases/display_files.h"
#include "support/display_writers.h"
#include "support/scratch.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// The caller's terminal shows code page 437; libvterm reads UTF-8, so the
// box bytes the picture uses are handed over as the same glyphs in Unicode.
std::string cp437_to_utf8(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        switch (static_cast<unsigned char>(c)) {
        case 0xB3: out += "│"; break;
        case 0xC4: out += "─"; break;
        case 0xDA: out += "┌"; break;
        case 0xBF: out += "┐"; break;
        case 0xC0: out += "└"; break;
        case 0xD9: out += "┘"; break;
        case 0xC2: out += "┬"; break;
        case 0xC1: out += "┴"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x80) ADD_FAILURE() << "no glyph for byte " << int(c & 0xFF);
            out += c;
        }
    }
    return out;
}

// BBS terminals read ESC "[s" and ESC "[u" as save and restore of the
// cursor position; libvterm reads ESC "[s" as a margin setting instead. Its
// ESC "7" and ESC "8" also keep the colours, which changes nothing here:
// only the CR LF that ends each line of the file passes between a save and
// its restore.
std::string save_and_restore_as_dec(std::string bytes) {
    // clang-format off
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"\x1B[s", "\x1B" "7"}, {"\x1B[u", "\x1B" "8"}}) {
        // clang-format on
        for (std::size_t at = 0; (at = bytes.find(from, at)) != std::string::npos;) bytes.replace(at, 3, to);
    }
    return bytes;
}

std::vector<std::uint32_t> code_points(const std::string& utf8) {
    std::vector<std::uint32_t> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        points.push_back(point);
        i += length;
    }
    return points;
}

// A colour as the picture names it: one of the eight ANSI colours, and
// whether the bold (bright) attribute is on.
struct Colour {
    int base;
    bool bright;
    bool operator==(const Colour& other) const { return base == other.base && bright == other.bright; }
};
constexpr Colour kRed{1, false};
constexpr Colour kBrightRed{1, true};
constexpr Colour kBrightGreen{2, true};
constexpr Colour kWhite{7, false};
constexpr Colour kBrightWhite{7, true};
constexpr Colour kDarkGrey{0, true};

std::ostream& operator<<(std::ostream& out, const Colour& colour) {
    return out << (colour.bright ? "bright " : "") << "colour " << colour.base;
}

class Terminal {
public:
    Terminal() : vt_(vterm_new(kRows, kColumns), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
    }

    void feed(const std::string& cp437) {
        const std::string utf8 = save_and_restore_as_dec(cp437_to_utf8(cp437));
        vterm_input_write(vt_.get(), utf8.data(), utf8.size());
    }

    // Rows and columns count from 1, as in the escape sequences.
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }

    static std::uint32_t glyph(const VTermScreenCell& cell) { return cell.chars[0] == 0 ? ' ' : cell.chars[0]; }

    // The terminal's default foreground is the normal white (grey) of a PC
    // screen.
    static Colour colour(const VTermScreenCell& cell) {
        int index = 7;
        if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) index = cell.fg.indexed.idx;
        return Colour{index & 7, cell.attrs.bold != 0 || index >= 8};
    }

    static bool on_black(const VTermScreenCell& cell) {
        return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0);
    }

    VTermPos cursor() const {
        VTermPos position{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &position);
        return VTermPos{position.row + 1, position.col + 1};
    }

private:
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
};

// Something drawn: text from a row and column onward in one colour.
struct Span {
    int row;
    int column;
    std::string text;  // UTF-8
    Colour colour;
};

std::string repeat(const std::string& glyph, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += glyph;
    return text;
}

// Checks every span, then that every cell outside them is blank, and that
// the whole screen is on black.
void expect_screen(const Terminal& terminal, const std::vector<Span>& spans) {
    std::vector<std::vector<bool>> drawn(kRows + 1, std::vector<bool>(kColumns + 1, false));
    for (const Span& span : spans) {
        int column = span.column;
        for (std::uint32_t point : code_points(span.text)) {
            const VTermScreenCell cell = terminal.cell(span.row, column);
            EXPECT_EQ(Terminal::glyph(cell), point) << "row " << span.row << ", column " << column;
            // A space shows no colour; only its background matters.
            if (point != ' ') {
                EXPECT_EQ(Terminal::colour(cell), span.colour) << "row " << span.row << ", column " << column;
            }
            drawn[static_cast<std::size_t>(span.row)][static_cast<std::size_t>(column)] = true;
            ++column;
        }
    }
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const VTermScreenCell cell = terminal.cell(row, column);
            EXPECT_TRUE(Terminal::on_black(cell)) << "row " << row << ", column " << column;
            if (!drawn[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]) {
                EXPECT_EQ(Terminal::glyph(cell), std::uint32_t{' '}) << "row " << row << ", column " << column;
            }
        }
    }
}

std::string ansi_file_for(const std::string& tagline) {
    lumeko_test::ScratchDir dir;
    lumeko::DisplaySet file;
    lumeko_test::write_display_file(lumeko::ansi_display, dir.at("tagline.ans"), tagline, file);
    return dir.read("tagline.ans");
}

// The frame and its texts, which every tagline shares.
std::vector<Span> frame() {
    const std::string line = "─";
    // clang-format off
    return {
        // Header box.
        {4, 1, "┌", kRed}, {4, 2, repeat(line, 78), kBrightRed}, {4, 80, "┐", kRed},
        {5, 1, "│", kBrightRed}, {5, 80, "│", kBrightRed},
        {5, 28, "Y", kBrightWhite}, {5, 29, "our", kWhite}, {5, 33, "T", kBrightWhite}, {5, 34, "agline", kWhite},
        {5, 41, "O", kBrightWhite}, {5, 42, "f", kWhite}, {5, 44, "T", kBrightWhite}, {5, 45, "he", kWhite},
        {5, 48, "D", kBrightWhite}, {5, 49, "ay:", kWhite},
        {6, 1, "└", kRed}, {6, 2, "┬", kBrightRed}, {6, 3, repeat(line, 76), kBrightRed}, {6, 79, "┬", kBrightRed},
        {6, 80, "┘", kRed},
        // Panel.
        {7, 2, "│", kBrightRed}, {7, 66, "Lumeko 1.1B", kDarkGrey}, {7, 79, "│", kBrightRed},
        {8, 2, "│", kBrightRed}, {8, 79, "│", kBrightRed},
        {9, 2, "│", kBrightRed},
        {10, 2, "│", kBrightRed}, {10, 79, "│", kBrightRed},
        // Footer box.
        {11, 1, "┌", kRed}, {11, 2, "┴", kBrightRed}, {11, 3, repeat(line, 76), kBrightRed},
        {11, 79, "┴", kBrightRed}, {11, 80, "┐", kRed},
        {12, 1, "│", kBrightRed}, {12, 60, "<Enter To Continue>", kBrightGreen}, {12, 80, "│", kBrightRed},
        {13, 1, "└", kRed}, {13, 2, repeat(line, 78), kBrightRed}, {13, 80, "┘", kRed},
    };
    // clang-format on
}

TEST(AnsiScreen, DrawsThePictureWithTheTaglineInThePanel) {
    Terminal terminal;
    terminal.feed(ansi_file_for("Nothing is foolproof"));
    std::vector<Span> spans = frame();
    // 27 spaces of centring from column 3, then the tagline in normal red.
    spans.push_back({9, 30, "Nothing is foolproof", kRed});
    spans.push_back({9, 79, "│", kBrightRed});
    expect_screen(terminal, spans);
    // Line 11 left the cursor at row 15 and its CR LF moved it on one row.
    const VTermPos cursor = terminal.cursor();
    EXPECT_EQ(cursor.row, 16);
    EXPECT_EQ(cursor.col, 1);
}

TEST(AnsiScreen, LongTaglinesWrapInsideThePanel) {
    // Each row of a long tagline is centred on a screen row of its own, and
    // both sides of the panel stay standing on rows 8 to 10.
    struct WrapCase {
        const char* what;
        std::string tagline;
        std::vector<Span> rows;
    };
    const auto w = [](std::size_t count, char letter) { return std::string(count, letter); };
    const std::vector<WrapCase> cases = {
        {"two rows of 40 bytes",
         w(40, 'a') + " " + w(40, 'b'),
         {{9, 20, w(40, 'a'), kRed}, {10, 20, w(40, 'b'), kRed}}},
        {"three full rows",
         w(74, 'a') + " " + w(74, 'b') + " " + w(74, 'c'),
         {{8, 3, w(74, 'a'), kRed}, {9, 3, w(74, 'b'), kRed}, {10, 3, w(74, 'c'), kRed}}},
        {"three rows, the last cut",
         w(70, 'c') + " " + w(70, 'd') + " " + w(70, 'e') + " " + w(10, 'f'),
         {{8, 5, w(70, 'c'), kRed}, {9, 5, w(70, 'd'), kRed}, {10, 4, w(70, 'e') + "...", kRed}}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        terminal.feed(ansi_file_for(c.tagline));
        std::vector<Span> spans = frame();
        spans.push_back({9, 79, "│", kBrightRed});
        spans.insert(spans.end(), c.rows.begin(), c.rows.end());
        expect_screen(terminal, spans);
        for (int row = 8; row <= 10; ++row) {
            EXPECT_EQ(Terminal::glyph(terminal.cell(row, 2)), std::uint32_t{0x2502}) << "row " << row;
            EXPECT_EQ(Terminal::glyph(terminal.cell(row, 79)), std::uint32_t{0x2502}) << "row " << row;
        }
    }
}

}  // namespace
