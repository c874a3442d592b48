// SPDX-License-Identifier: MIT
// The three display files, byte for byte, written through the real display
// set into a scratch directory. The expected rows are spelt out here
// from the pictures' layout, not built by the writers' own code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/ansi_file.h"
#include "display/ascii_file.h"
#include "display/centring.h"
#include "display/rip_file.h"
#include "phases/tagline_as_drawn.h"
#include "support/bbs_directory.h"
#include "support/display_writers.h"
#include "support/scratch.h"

namespace {

using lumeko::DisplaySet;
using lumeko_test::ScratchDir;

using lumeko::ansi_display;
using lumeko::ascii_display;
using lumeko::rip_display;

// Works in bytes, and a box-drawing character such as \xC4 or \xB3 is one byte in these pictures,
// so count is also the number of screen columns filled.
std::string run_of(std::size_t count, char byte) { return std::string(count, byte); }

// Centres the tagline as a run does and writes one display file.
std::string write_display(lumeko::DisplayFile row, const std::string& tagline) {
    // A new directory and a new set on each call keep one case's file from being there for the
    // next. The bytes are copied out before dir goes out of scope, so callers hold the contents
    // and not a path.
    ScratchDir dir;
    DisplaySet file;
    lumeko_test::write_display_file(row, dir.at("display.out"), tagline, file);
    return dir.read("display.out");
}

// The lines of a file whose every line ends in CR LF; a missing final CR LF
// is a test failure.
std::vector<std::string> lines_of(const std::string& bytes) {
    // Splits on the CR LF pair, so a lone CR or LF stays inside its line. The terminators are left
    // out of the returned lines, which is why the length checks further down count text alone.
    // Empty input gives no lines, and a tail without CR LF is reported and then dropped.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "bytes after the last CR LF: " << bytes.substr(start);
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    // The last line gets its CR LF too, so lines_of gives back what went in here as long as no
    // line holds a CR LF of its own. No lines make an empty file.
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// ---- ASCII -------------------------------------------------------------

const std::string kEmptyPanelRow = " \xB3" + run_of(75, ' ') + "\xB3";

// The ten rows, with rows 5 to 7 as given (the panel's empty rows where
// not).
std::string ascii_file(const std::string& row5, const std::string& row6 = kEmptyPanelRow,
                       const std::string& row7 = kEmptyPanelRow) {
    // Rows 1 to 3 and 8 to 10 are 79 bytes, rows 4 to 7 are 78, and there are ten CR LF pairs: 474
    // + 312 + 20 = 806, the size the tests expect whatever the tagline. The rows passed in must
    // therefore be complete 78-byte rows, with both borders in them.
    return join_lines({
        "\xDA" + run_of(77, '\xC4') + "\xBF",
        "\xB3" + run_of(26, ' ') + "Your Tagline Of The Day:" + run_of(27, ' ') + "\xB3",
        "\xC0\xC2" + run_of(75, '\xC4') + "\xC2\xD9",
        " \xB3" + run_of(63, ' ') + "Lumeko 1.1B \xB3",
        row5,
        row6,
        row7,
        "\xDA\xC1" + run_of(75, '\xC4') + "\xC1\xBF",
        "\xB3" + run_of(57, ' ') + "<Enter To Continue> \xB3",
        "\xC0" + run_of(77, '\xC4') + "\xD9",
    });
}

// The pads in the table are 37 less half the tagline's length, a half going to the even number: 21
// bytes give 10.5, taken as 10, so the pad is 27, while 23 bytes give 11.5, taken as 12, so it is
// 25. Odd lengths therefore do not all lean the same way.
struct AsciiCase {
    std::string tagline;
    std::size_t pad;      // spaces on each side
    // Takes up what the equal pads leave over, so that the border stays in column 78. With 21
    // bytes, 2 + 27 + 21 + 27 = 77 leaves room for the border alone; with 23 bytes, 2 + 25 + 23 +
    // 25 = 75 leaves two spaces and the border.
    std::string closing;  // the bytes after the right-hand pad
};

TEST(AsciiFile, FramesTheCentredTagline) {
    const std::vector<AsciiCase> cases = {
        {"", 37, " \xB3"},
        {"Nothing is foolproof", 27, " \xB3"},                       // 20 bytes
        {"To err is human, eh?!", 27, "\xB3"},                       // 21
        {"Sysops never sleep, ok", 26, " \xB3"},                     // 22
        {"Reboot: the cure of all", 25, "  \xB3"},                   // 23
        {"\x1B[5mBlink\x1B[0m \xC4\xB3\xDA\x80\xFF", 27, "  \xB3"},  // 19: raw bytes stay
        {run_of(73, 'q'), 1, "\xB3"},
        {run_of(74, 'q'), 0, " \xB3"},
    };
    for (const AsciiCase& c : cases) {
        SCOPED_TRACE("tagline of " + std::to_string(c.tagline.size()) + " bytes");
        const std::string pad = run_of(c.pad, ' ');
        const std::string row5 = " \xB3" + pad + c.tagline + pad + c.closing;
        // Checks the table entry itself before any file is compared. A wrong pad or closing stops
        // the test here instead of looking like a fault in the writer.
        ASSERT_EQ(row5.size(), 78u);
        const std::string bytes = write_display(ascii_display, c.tagline);
        EXPECT_EQ(bytes, ascii_file(row5));
        EXPECT_EQ(bytes.size(), 806u);
    }
}

TEST(AsciiFile, ReplacesAnOlderLongerFile) {
    ScratchDir dir;
    // The old file is far longer than the 806 bytes that replace it, so a writer that laid new
    // bytes over the old without shortening the file would leave a tail of z's for the comparison
    // to find.
    dir.write("tagline.asc", run_of(5000, 'z'));
    const std::string tagline = "Nothing is foolproof";
    DisplaySet file;
    lumeko_test::write_display_file(ascii_display, dir.at("tagline.asc"), tagline, file);
    const std::string pad = run_of(27, ' ');
    EXPECT_EQ(dir.read("tagline.asc"), ascii_file(" \xB3" + pad + tagline + pad + " \xB3"));
}

// ---- ANSI --------------------------------------------------------------

// Lines 1 to 10 of the ANSI file, which no tagline changes.
const std::vector<std::string> kAnsiFrame = {
    "\x1B[40m\x1B[2J\x1B[2;1H\x1B[3;1H\x1B[4;1H\x1B[0;31m\xDA\x1B[1m" + run_of(28, '\xC4') + "\x1B[s",
    "\x1B[u" + run_of(50, '\xC4') + "\x1B[0;31m\xBF\x1B[1m\xB3\x1B[s",
    "\x1B[u\x1B[26C\x1B[37mY\x1B[0mour \x1B[1mT\x1B[0magline \x1B[1mO\x1B[0mf \x1B[1mT\x1B[0mhe \x1B[1mD\x1B[s",
    "\x1B[u\x1B[0may:\x1B[28C\x1B[1;31m\xB3\x1B[0;31m\xC0\x1B[1m\xC2" + run_of(31, '\xC4') + "\x1B[s",
    "\x1B[u" + run_of(45, '\xC4') + "\xC2\x1B[0;31m\xD9 \x1B[1m\xB3\x1B[s",
    "\x1B[u\x1B[63C\x1B[30mLumeko 1.1B  \x1B[31m\xB3"
    "\x1B[8;1H \xB3\x1B[76C\xB3\x1B[9;1H \xB3\x1B[76C\xB3\x1B[10;1H\x1B[s",
    "\x1B[u \xB3\x1B[76C\xB3\x1B[11;1H\x1B[0;31m\xDA\x1B[1m\xC1" + run_of(36, '\xC4') + "\x1B[s",
    "\x1B[u" + run_of(40, '\xC4') + "\xC1\x1B[0;31m\xBF\x1B[1m\xB3\x1B[58C\x1B[32m\x1B[s",
    "\x1B[u<Enter To Continue> \x1B[31m\xB3\x1B[0;31m\xC0\x1B[1m" + run_of(26, '\xC4') + "\x1B[s",
    "\x1B[u" + run_of(52, '\xC4') + "\x1B[0;31m\xD9",
};

std::string ansi_line11(const std::string& padded_tagline) {
    // Row 9, column 3 is the first cell inside the panel's left border, which stands in column 2.
    // After the text the cursor goes to row 15, below the picture, the colours are reset, and the
    // move of 255 columns left ends at the margin. These sequences and the final \x01 add 24 bytes
    // to the padded text.
    return "\x1B[9;3H" + padded_tagline + "\x1B[15;1H\x1B[0m\x1B[255D\x01";
}

TEST(AnsiFile, FrameLinesHaveTheirFixedLengths) {
    // Guards the expectations below against a typing slip in an escape.
    const std::size_t lengths[] = {70, 69, 69, 70, 66, 70, 70, 70, 70, 63};
    ASSERT_EQ(kAnsiFrame.size(), 10u);
    for (std::size_t i = 0; i < kAnsiFrame.size(); ++i) EXPECT_EQ(kAnsiFrame[i].size(), lengths[i]) << "line " << i + 1;
}

TEST(AnsiFile, DrawsTheFrameThenPlacesTheTagline) {
    struct AnsiCase {
        std::string tagline;
        // There is no closing field as in AsciiCase: the frame has drawn the right-hand border
        // before the tagline is placed. Length is counted in bytes, not in visible columns, so the
        // tagline of escapes counts as 15 bytes: half is 7.5, taken as 8, and the pad is 29.
        std::size_t pad;
    };
    const std::vector<AnsiCase> cases = {
        {"Nothing is foolproof", 27},
        {"", 37},
        {"Reboot: the cure of all", 25},
        {"\x1B[2J\x1B[5;5H\x07\xC4\xB3\xFE\x80", 29},  // escapes and high bytes pass through
        {run_of(74, '\xDB'), 0},
    };
    for (const AnsiCase& c : cases) {
        SCOPED_TRACE("tagline of " + std::to_string(c.tagline.size()) + " bytes");
        const std::string pad = run_of(c.pad, ' ');
        std::vector<std::string> lines = kAnsiFrame;
        // The tagline's line comes last because the frame begins by clearing the screen; text sent
        // earlier would be wiped.
        lines.push_back(ansi_line11(pad + c.tagline + pad));
        EXPECT_EQ(write_display(ansi_display, c.tagline), join_lines(lines));
    }
}

TEST(AnsiFile, TaglineLineOfTwentyBytesIsNinetyEight) {
    const std::vector<std::string> lines = lines_of(write_display(ansi_display, "Nothing is foolproof"));
    ASSERT_EQ(lines.size(), 11u);
    // 27 + 20 + 27 bytes of padded text and the 24 bytes of cursor and colour sequences make 98.
    // The number is checked on its own, so it does not depend on ansi_line11 being right.
    EXPECT_EQ(lines[10].size(), 98u);
}

// ---- RIP ---------------------------------------------------------------

const char kRipPrefix[] = "!|c08|Y00000100|@1D6PLumeko 1.1B|c0E|@1437";

// The whole RIP file around the given text lines (the first of them follows
// the prefix).
std::string rip_file(std::vector<std::string> text_lines) {
    // The vector is a copy, so the caller's lines stay as they were. It must hold at least one
    // line, since front() of an empty vector is undefined; an empty tagline is passed as one empty
    // string, which leaves the prefix alone on its line.
    text_lines.front().insert(0, kRipPrefix);
    std::vector<std::string> lines = {
        "!|*|w060F270Q11|c00|S0107|1B00000000LC0100000F080700000007000000|1U1019FP6G000\\",
        "0",
        "!|1B00000214WU010F0F0F080700000F07000000|1UDY6MFN750000<>OK\\!<>^M|c05|Y0700020\\",
        "0|@4H1CYour Tagline Of The Day",
    };
    lines.insert(lines.end(), text_lines.begin(), text_lines.end());
    lines.push_back("!|#|#|#");
    lines.push_back("\x01");
    return join_lines(lines);
}

std::string digits(std::size_t count) {
    std::string text;
    // The character at position n, counted from 1, is n modulo 10, so a piece shows where it was
    // cut. The 37th byte is "7", which is why the "one byte over" case goes on with "7", and a row
    // that starts at byte 64 starts with "4".
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + (i + 1) % 10));
    return text;
}

TEST(RipFile, FixedLinesHaveTheirLengths) {
    // With no text the fifth line is the prefix alone, 42 bytes. That leaves 36 bytes of text and
    // one for the continuation mark before the limit of 79, which is where the 36 in the cases
    // below comes from.
    const std::vector<std::string> lines = lines_of(rip_file({""}));
    const std::size_t lengths[] = {79, 1, 79, 30, 42, 7, 1};
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1;
}

// count escaped pairs: "\" and the byte.
std::string pairs(std::size_t count, char byte) {
    // A pair takes two bytes in the file but stands for one byte of tagline. Row limits count the
    // single bytes and line limits the doubled ones, so 63 bars are one row of 126 bytes, split
    // over three lines as 18 + 39 + 6 pairs.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string("\\") + byte;
    return text;
}

// Two limits apply, one after the other. The tagline is first cut into rows of at most 63
// unescaped bytes; each row is then escaped and split into file lines, 36 bytes on the prefix's
// line and up to 78 on a continuation. A split adds "\" at the line's end and does not part an
// escaped pair: 35 digits and a bar would need 37 bytes, so the bar moves down whole and the first
// line keeps 35.
TEST(RipFile, SplitsCutsAndEscapesTheText) {
    struct RipCase {
        const char* what;
        std::string tagline;
        // A line that starts with "!|@14" opens a new row; other lines after the first continue
        // the row before. The two characters after "14" are the row's y in base 36: the prefix has
        // 37, which is 115, then 3H is 125, 3R is 135, and so on in steps of 10 to 4V, 175, the
        // seventh row.
        std::vector<std::string> text_lines;
    };
    const std::vector<RipCase> cases = {
        {"short", "Nothing is foolproof", {"Nothing is foolproof"}},
        {"empty", "", {""}},
        {"fills the line", digits(36), {digits(36)}},
        {"one byte over", digits(37), {digits(36) + "\\", "7"}},
        {"a word past 63 goes on in the next row",
         digits(80),
         {digits(36) + "\\", digits(63).substr(36), "!|@143H" + digits(80).substr(63)}},
        {"rows cut before escaping", digits(63) + "|x", {digits(36) + "\\", digits(63).substr(36), "!|@143H\\|x"}},
        {"bar", "a|b", {"a\\|b"}},
        {"bang", "Hi!", {"Hi\\!"}},
        {"trailing backslash", "C:\\", {"C:\\\\"}},
        {"all three", "\\|!", {"\\\\\\|\\!"}},
        {"escaped to exactly 36", digits(34) + "!", {digits(34) + "\\!"}},
        {"pair kept whole", digits(35) + "|z", {digits(35) + "\\", "\\|z"}},
        {"pair ends the line", digits(34) + "\\z", {digits(34) + "\\\\\\", "z"}},
        {"three lines", std::string(63, '|'), {pairs(18, '|') + "\\", pairs(39, '|') + "\\", pairs(6, '|')}},
        {"cut, then escaped",
         std::string(70, '!'),
         {pairs(18, '!') + "\\", pairs(39, '!') + "\\", pairs(6, '!'), "!|@143H" + pairs(7, '!')}},
        // 78 bytes of text and the mark on the continuation line, the most
        // it may hold; one byte on, an escaped pair goes to the next line.
        {"continuation at the limit",
         std::string(18, '|') + "ab" + std::string(43, '|'),
         {pairs(18, '|') + "\\", "ab" + pairs(38, '|') + "\\", pairs(5, '|')}},
        {"continuation a byte short of it",
         std::string(18, '|') + "a" + std::string(44, '|'),
         {pairs(18, '|') + "\\", "a" + pairs(38, '|') + "\\", pairs(6, '|')}},
    };
    for (const RipCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = write_display(rip_display, c.tagline);
        EXPECT_EQ(bytes, rip_file(c.text_lines));
        // The exact comparison above would also accept an expected line typed too long, so the
        // limit of 79 is tested separately on the bytes written.
        for (const std::string& line : lines_of(bytes)) EXPECT_LE(line.size(), 79u);
    }
}

// Reads the text rows back the way a RIPscrip terminal reads the text
// parameters: "\" before a line end joins the lines, "\" before another
// byte makes that byte plain text, and a bare "|" or "!" would end the
// text. The first row follows the prefix; each further one its own text
// command at x = 40, on a line of its own.
std::vector<std::string> read_rip_rows(const std::string& file) {
    const std::string prefix = kRipPrefix;
    // Searching for the whole prefix, and not for a text command, skips the caption's own text
    // command earlier in the file.
    std::size_t at = file.find(prefix);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no text command";
        return {};
    }
    at += prefix.size();
    std::vector<std::string> rows(1);
    for (;;) {
        // The line end has to be tested before the byte is read as text. A CR LF reached here has
        // no "\" before it, so it ends the row: either another text command follows or the text is
        // over. Positions past the end make compare and at throw, so a file cut short fails the
        // test instead of being read out of bounds.
        if (file.compare(at, 2, "\r\n") == 0) {
            if (file.compare(at + 2, 5, "!|@14") != 0) break;
            // Steps over the CR LF and the seven bytes of "!|@14" with its two y digits. The y
            // value is not looked at here; the exact comparisons in the other tests cover it. When
            // the loop is left instead, at stays on the CR LF, where the check after the loop
            // expects it.
            at += 9;
            rows.emplace_back();
            continue;
        }
        const char byte = file.at(at);
        if (byte == '|' || byte == '!') {
            ADD_FAILURE() << "the text ends early, at byte " << at;
            break;
        }
        if (byte == '\\') {
            // This test must come before the general escape: taken as an escaped byte, the CR
            // would land in the row as text. A joined line adds nothing to the row, so text split
            // over several lines comes back as one piece.
            if (file.compare(at + 1, 2, "\r\n") == 0) {
                at += 3;
                continue;
            }
            rows.back().push_back(file.at(at + 1));
            at += 2;
            continue;
        }
        rows.back().push_back(byte);
        ++at;
    }
    // Compared from the line end that stopped the loop, so this also shows that nothing stands
    // between the last text byte and the end of the scene. After a bare "|" or "!" it normally
    // reports a second failure for the same cause.
    if (file.compare(at, 11, "\r\n!|#|#|#\r\n") != 0) ADD_FAILURE() << "the scene end does not follow the text";
    return rows;
}

TEST(RipFile, TerminalReadsBackEveryByteInRowsOf63) {
    // No spaces: the rows are the text cut every 63 bytes.
    const std::vector<std::string> taglines = {
        "|*|e|#|#|#wipes_the_screen",
        "Backslash_at_the_very_end\\",
        "!|1B00|1U00_a_button_of_my_own!",
        digits(30) + "\\\\\\|||!!!" + digits(30),
        std::string(40, '\\') + std::string(40, '|'),
        "\xB3\xC4_high_bytes_\x80\xFF",
    };
    for (const std::string& tagline : taglines) {
        SCOPED_TRACE(tagline);
        const std::vector<std::string> rows = read_rip_rows(write_display(rip_display, tagline));
        std::string joined;
        for (const std::string& row : rows) {
            EXPECT_LE(row.size(), 63u);
            joined += row;
        }
        EXPECT_EQ(joined, tagline);
        // Rounds up: 80 bytes give 142 / 63 = 2 rows and 26 bytes give 1. It would not hold for an
        // empty tagline, for which the reader still returns one empty row, so the list has none.
        EXPECT_EQ(rows.size(), (tagline.size() + 62) / 63);
    }
}

// ---- rows of a long tagline, in all three files -------------------------

// A row of the boxes: its text, the spaces on each side and the bytes that
// close it, as for a tagline of its length alone.
struct BoxRow {
    std::string text;
    // Depends on this row's own length and not on the whole tagline's, so rows of unequal length
    // start in different columns: 40 letters get 17 spaces and the 34 below them get 20.
    std::size_t pad;
    // Used by ascii_of alone. In the ANSI file the border belongs to the frame, and ansi_of leaves
    // this field out.
    std::string closing;
};

std::string ascii_of(const std::vector<BoxRow>& rows) {
    // The panel starts out empty and is filled from its top row down, so one row of text leaves
    // the lower two as they are. A fourth row would make panel.at throw instead of writing past
    // the panel.
    std::vector<std::string> panel(3, kEmptyPanelRow);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string pad = run_of(rows[i].pad, ' ');
        panel.at(i) = " \xB3" + pad + rows[i].text + pad + rows[i].closing;
    }
    return ascii_file(panel[0], panel[1], panel[2]);
}

// One or two rows from screen row 9, three from row 8, each its own line.
std::string ansi_of(const std::vector<BoxRow>& rows) {
    std::vector<std::string> lines = kAnsiFrame;
    // The panel's free screen rows are 8 to 10. One row goes in the middle and two in 9 and 10, so
    // row 8 is used when there are three; the ASCII file differs, as it fills from the first free
    // row. For a single row the result is the same bytes as ansi_line11.
    const std::size_t first = rows.size() == 3 ? 8 : 9;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string pad = run_of(rows[i].pad, ' ');
        lines.push_back("\x1B[" + std::to_string(first + i) + ";3H" + pad + rows[i].text + pad);
    }
    // The closing sequences follow the last text row alone. Put after an earlier one, they would
    // come before the rest of the tagline and leave the cursor beside the text instead of below
    // the picture.
    lines.back() += "\x1B[15;1H\x1B[0m\x1B[255D\x01";
    return join_lines(lines);
}

// The boxes wrap at 74 bytes and the RIP text at 63, each on its own, so one tagline can break in
// different places: 36 a's, a space and 37 b's fill one box row but take two RIP rows. Spaces at a
// break are dropped, however many there are; leading spaces, and those of a text that fits its
// row, stay.
TEST(LongTaglines, WrapAtSpacesInAllThreeFiles) {
    const auto w = [](std::size_t count, char letter) { return run_of(count, letter); };
    // Fifteen words of 5 and 60 letters: each box row holds three of them
    // (5 + 60 + 5 with their spaces is 72), each RIP row only what fits in 63.
    const auto short_long_short = [&](const char* letters) {
        std::string text;
        for (std::size_t i = 0; letters[i] != '\0'; ++i) {
            if (i > 0) text += ' ';
            // The middle word of each group of three has 60 letters, which leaves no room in a RIP
            // row for a neighbour: 60 + 1 + 5 is 66. The short words on either side of a group's
            // end do share one, 5 + 1 + 5, so two groups take five RIP rows and three groups take
            // seven.
            text += w(i % 3 == 1 ? 60 : 5, letters[i]);
        }
        return text;
    };
    struct WrapCase {
        const char* what;
        std::string tagline;
        // Three rows is the most. Text left over after that, unless it is spaces alone, cuts the
        // third row to at most 71 bytes and adds "...", going back to a space if there is one: 70
        // c's, a space and d's become 70 c's and the dots, 73 bytes, while 74 c's without a space
        // become 71 and the dots, 74 bytes.
        std::vector<BoxRow> box;
        // The RIP text ends where the boxes' text ends, dots included, so a caller reads the same
        // words in each format. It can be cut once more when long runs of spaces keep short words
        // from sharing a row: the seventh row is the last, and there it ends in "g..." although
        // the boxes show the words up to i.
        std::vector<std::string> rip_lines;  // the first after the prefix
    };
    const std::vector<WrapCase> cases = {
        {"74 bytes: one row, as ever",
         w(36, 'a') + " " + w(37, 'b'),
         {{w(36, 'a') + " " + w(37, 'b'), 0, " \xB3"}},
         {w(36, 'a'), "!|@143H" + w(37, 'b')}},
        {"75 bytes: two rows",
         w(40, 'a') + " " + w(34, 'b'),
         {{w(40, 'a'), 17, " \xB3"}, {w(34, 'b'), 20, " \xB3"}},
         {w(36, 'a') + "\\", w(4, 'a'), "!|@143H" + w(34, 'b')}},
        {"148 bytes: the first row full",
         w(74, 'a') + " " + w(73, 'b'),
         {{w(74, 'a'), 0, " \xB3"}, {w(73, 'b'), 1, "\xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(11, 'a'), "!|@143R" + w(63, 'b'), "!|@1441" + w(10, 'b')}},
        {"149 bytes: both rows full",
         w(74, 'a') + " " + w(74, 'b'),
         {{w(74, 'a'), 0, " \xB3"}, {w(74, 'b'), 0, " \xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(11, 'a'), "!|@143R" + w(63, 'b'), "!|@1441" + w(11, 'b')}},
        {"222 bytes: three rows",
         w(74, 'a') + " " + w(74, 'b') + " " + w(72, 'c'),
         {{w(74, 'a'), 0, " \xB3"}, {w(74, 'b'), 0, " \xB3"}, {w(72, 'c'), 1, " \xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(11, 'a'), "!|@143R" + w(63, 'b'), "!|@1441" + w(11, 'b'),
          "!|@144B" + w(63, 'c'), "!|@144L" + w(9, 'c')}},
        {"223 bytes: three rows",
         w(74, 'a') + " " + w(74, 'b') + " " + w(73, 'c'),
         {{w(74, 'a'), 0, " \xB3"}, {w(74, 'b'), 0, " \xB3"}, {w(73, 'c'), 1, "\xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(11, 'a'), "!|@143R" + w(63, 'b'), "!|@1441" + w(11, 'b'),
          "!|@144B" + w(63, 'c'), "!|@144L" + w(10, 'c')}},
        {"300 bytes: cut at the space before byte 72",
         w(74, 'a') + " " + w(74, 'b') + " " + w(70, 'c') + " " + w(79, 'd'),
         {{w(74, 'a'), 0, " \xB3"}, {w(74, 'b'), 0, " \xB3"}, {w(70, 'c') + "...", 1, "\xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(11, 'a'), "!|@143R" + w(63, 'b'), "!|@1441" + w(11, 'b'),
          "!|@144B" + w(63, 'c'), "!|@144L" + w(7, 'c') + "..."}},
        {"cut at a space just after byte 71",
         w(74, 'a') + " " + w(74, 'b') + " " + w(71, 'c') + " dd " + w(10, 'e'),
         {{w(74, 'a'), 0, " \xB3"}, {w(74, 'b'), 0, " \xB3"}, {w(71, 'c') + "...", 0, " \xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(11, 'a'), "!|@143R" + w(63, 'b'), "!|@1441" + w(11, 'b'),
          "!|@144B" + w(63, 'c'), "!|@144L" + w(8, 'c') + "..."}},
        {"cut with no space before byte 72",
         w(74, 'a') + " " + w(74, 'b') + " " + w(74, 'c') + " " + w(10, 'd'),
         {{w(74, 'a'), 0, " \xB3"}, {w(74, 'b'), 0, " \xB3"}, {w(71, 'c') + "...", 0, " \xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(11, 'a'), "!|@143R" + w(63, 'b'), "!|@1441" + w(11, 'b'),
          "!|@144B" + w(63, 'c'), "!|@144L" + w(8, 'c') + "..."}},
        {"only spaces left after three rows: no cut",
         w(74, 'a') + " " + w(74, 'b') + " " + w(74, 'c') + w(10, ' '),
         {{w(74, 'a'), 0, " \xB3"}, {w(74, 'b'), 0, " \xB3"}, {w(74, 'c'), 0, " \xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(11, 'a'), "!|@143R" + w(63, 'b'), "!|@1441" + w(11, 'b'),
          "!|@144B" + w(63, 'c'), "!|@144L" + w(11, 'c')}},
        {"a word longer than a row",
         w(100, 'x'),
         {{w(74, 'x'), 0, " \xB3"}, {w(26, 'x'), 24, " \xB3"}},
         {w(36, 'x') + "\\", w(27, 'x'), "!|@143H" + w(37, 'x')}},
        {"several spaces at the break",
         w(40, 'a') + w(5, ' ') + w(40, 'b'),
         {{w(40, 'a'), 17, " \xB3"}, {w(40, 'b'), 17, " \xB3"}},
         {w(36, 'a') + "\\", w(4, 'a'), "!|@143H" + w(40, 'b')}},
        {"a row that would end in a space",
         w(73, 'a') + "  " + w(10, 'b'),
         {{w(73, 'a'), 1, "\xB3"}, {w(10, 'b'), 32, " \xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + w(10, 'a') + "  " + w(10, 'b')}},
        {"80 spaces: one row of 74", w(80, ' '), {{w(74, ' '), 0, " \xB3"}}, {w(36, ' ') + "\\", w(27, ' ')}},
        {"leading spaces stay in the first row",
         w(3, ' ') + w(70, 'a') + " " + w(5, 'b'),
         {{w(3, ' ') + w(70, 'a'), 1, "\xB3"}, {w(5, 'b'), 35, "\xB3"}},
         {w(3, ' ') + w(33, 'a') + "\\", w(27, 'a'), "!|@143H" + w(10, 'a') + " " + w(5, 'b')}},
        {"a RIP text of 63 bytes ending in spaces",
         w(30, 'a') + " " + w(29, 'b') + "   ",
         {{w(30, 'a') + " " + w(29, 'b') + "   ", 5, "  \xB3"}},
         {w(30, 'a') + " " + w(5, 'b') + "\\", w(24, 'b') + "   "}},
        {"RIP rows 1 to 3",
         w(62, 'a') + " " + w(62, 'b') + " " + w(62, 'c'),
         {{w(62, 'a'), 6, " \xB3"}, {w(62, 'b'), 6, " \xB3"}, {w(62, 'c'), 6, " \xB3"}},
         {w(36, 'a') + "\\", w(26, 'a'), "!|@143H" + w(62, 'b'), "!|@143R" + w(62, 'c')}},
        {"RIP rows 1 to 5",
         short_long_short("abcdef"),
         {{short_long_short("abc"), 1, " \xB3"}, {short_long_short("def"), 1, " \xB3"}},
         {w(5, 'a'), "!|@143H" + w(60, 'b'), "!|@143R" + w(5, 'c') + " " + w(5, 'd'), "!|@1441" + w(60, 'e'),
          "!|@144B" + w(5, 'f')}},
        {"RIP rows 1 to 7",
         short_long_short("abcdefghi"),
         {{short_long_short("abc"), 1, " \xB3"},
          {short_long_short("def"), 1, " \xB3"},
          {short_long_short("ghi"), 1, " \xB3"}},
         {w(5, 'a'), "!|@143H" + w(60, 'b'), "!|@143R" + w(5, 'c') + " " + w(5, 'd'), "!|@1441" + w(60, 'e'),
          "!|@144B" + w(5, 'f') + " " + w(5, 'g'), "!|@144L" + w(60, 'h'), "!|@144V" + w(5, 'i')}},
        {"long runs of spaces between the box rows: the seventh RIP row cut",
         short_long_short("abc") + w(70, ' ') + short_long_short("def") + w(70, ' ') + short_long_short("ghi"),
         {{short_long_short("abc"), 1, " \xB3"},
          {short_long_short("def"), 1, " \xB3"},
          {short_long_short("ghi"), 1, " \xB3"}},
         {w(5, 'a'), "!|@143H" + w(60, 'b'), "!|@143R" + w(5, 'c'), "!|@1441" + w(5, 'd'), "!|@144B" + w(60, 'e'),
          "!|@144L" + w(5, 'f'), "!|@144V" + w(5, 'g') + "..."}},
        {"escapes at the RIP row break and its split",
         w(62, 'a') + "! |b" + w(20, 'c'),
         {{w(62, 'a') + "!", 5, "  \xB3"}, {"|b" + w(20, 'c'), 26, " \xB3"}},
         {w(36, 'a') + "\\", w(26, 'a') + "\\!", "!|@143H\\|b" + w(20, 'c')}},
        {"a further row split at 79 bytes, its escaped pairs whole",
         w(63, 'a') + " z" + w(62, '|'),
         {{w(63, 'a'), 5, "  \xB3"}, {"z" + w(62, '|'), 5, "  \xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143Hz" + pairs(35, '|') + "\\", pairs(27, '|')}},
        {"a further row split before an escaped pair",
         w(63, 'a') + " " + w(63, '\\'),
         {{w(63, 'a'), 5, "  \xB3"}, {w(63, '\\'), 5, "  \xB3"}},
         {w(36, 'a') + "\\", w(27, 'a'), "!|@143H" + pairs(35, '\\') + "\\", pairs(28, '\\')}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The leading space and border are the 2. As in the single-row test, this checks the table
        // before the writers are judged by it.
        for (const BoxRow& row : c.box) ASSERT_EQ(2 + 2 * row.pad + row.text.size() + row.closing.size(), 78u);
        const std::string ascii = write_display(ascii_display, c.tagline);
        EXPECT_EQ(ascii, ascii_of(c.box));
        EXPECT_EQ(ascii.size(), 806u);
        EXPECT_EQ(write_display(ansi_display, c.tagline), ansi_of(c.box));
        const std::string rip = write_display(rip_display, c.tagline);
        EXPECT_EQ(rip, rip_file(c.rip_lines));
        for (const std::string& line : lines_of(rip)) EXPECT_LE(line.size(), 79u);
    }
}

// ---- a whole run -------------------------------------------------------

// The tagline has a "|" and a "!" for the RIP file to escape; the ASCII and
// ANSI files take it as it is.
const std::string kRunTagline = "Log off? Never|Ever!";  // 20 bytes

// Twenty bytes get a pad of 27 on each side. The bar and the exclamation mark go in unescaped,
// since they mean nothing in this format.
std::string expected_ascii() { return ascii_file(" \xB3" + run_of(27, ' ') + kRunTagline + run_of(27, ' ') + " \xB3"); }

std::string expected_ansi() {
    std::vector<std::string> lines = kAnsiFrame;
    lines.push_back(ansi_line11(run_of(27, ' ') + kRunTagline + run_of(27, ' ')));
    return join_lines(lines);
}

// The two escapes make 22 bytes of the 20, still under the 36 that fit after the prefix, so there
// is no second line.
std::string expected_rip() { return rip_file({"Log off? Never\\|Ever\\!"}); }

// A BBS directory with a one-line tag file and older display files.
void write_old_bbs_directory(const ScratchDir& dir, const std::string& config) {
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"), config);
    // With one line in the tag file the random choice has a single outcome, so the run's output
    // can be compared in full. The name is in lower case while the console announces LUMEKO.DEF,
    // so the run has to find the file whatever its letters.
    dir.write("lumeko.def", kRunTagline + "\r\n");
}

// The console up to and including the given "Creating" line.
std::string console_until(const std::string& last_creating_line, const std::string& shown_tagline = kRunTagline) {
    std::string out =
        "Lumeko For RemoteAccess 2.x\r\n"
        "No TagFile Name Specified, Using Default LUMEKO.DEF\r\n"
        "Choosing Random Tag From 1 Possible Taglines\r\n"
        "Selected Tag Number 1 \r\n"
        "Please Wait.....Fetching Selected Tagline\r\n"
        "Tagline Is: " +
        shown_tagline + "\r\n";
    for (const char* line : {"Creating ASCII....", "Creating ANSi.....", "Creating Rip......"}) {
        out += std::string(line) + "\r\n";
        // Compares the text, as the right-hand side is a std::string. The matching line is added
        // before the loop ends, because a run announces a file before it tries to open it, and a
        // failing run's output therefore ends with the announcement of the file that failed.
        if (line == last_creating_line) break;
    }
    return out;
}

TEST(DisplayRun, WritesAllThreeFilesInPlaceOfTheOldOnes) {
    ScratchDir dir;
    write_old_bbs_directory(dir, lumeko_test::kConfigTag);
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.read("TAGLINE.ASC"), expected_ascii());
    EXPECT_EQ(dir.read("TAGLINE.ANS"), expected_ansi());
    EXPECT_EQ(dir.read("TAGLINE.RIP"), expected_rip());
    // The complete listing is compared, so a temporary file left behind would show even with the
    // three pictures correct.
    EXPECT_EQ(dir.listing(), lumeko_test::listing_with({"CONFIG.TAG", "lumeko.def"}));

    // The closing lines follow the three files; the credit between the
    // first and last is free wording.
    const std::string before = console_until("Creating Rip......") + "Thanks For Using Lumeko\r\n";
    const std::string after = "See Docs For Support Info\r\n";
    // Guards the subtractions below: for output shorter than the two fixed parts they would wrap
    // around to huge unsigned values.
    ASSERT_GE(result.out.size(), before.size() + after.size());
    EXPECT_EQ(result.out.substr(0, before.size()), before);
    EXPECT_EQ(result.out.substr(result.out.size() - after.size()), after);
    const std::string credit = result.out.substr(before.size(), result.out.size() - before.size() - after.size());
    // The first CR LF must be the last two bytes, so the credit is one complete line. An empty
    // credit fails too, since find then gives npos and 0 - 2 wraps to one less than npos.
    EXPECT_EQ(credit.find("\r\n"), credit.size() - 2) << "one credit line: " << credit;
}

// What callers are sent of a tag file's line, whoever wrote it: its text
// as drawn in all three files and on the sysop's console.
TEST(DisplayRun, ControlBytesAndLongLinesReachCallersDrawnAsTheBoxShowsThem) {
    // Every control byte a tag file's line can hold (LF and CR end it,
    // Ctrl-Z ends the file, NUL is left out of it).
    std::string controls;
    for (int byte = 0x01; byte < 0x20; ++byte)
        if (byte != '\n' && byte != '\r' && byte != 0x1A) controls.push_back(static_cast<char>(byte));
    controls += "\x7F";
    ASSERT_EQ(controls.size(), 29u);
    // Eight "?" for 0x01 to 0x08, the tab's space, "?" for the rest.
    const std::string drawn = "<" + run_of(8, '?') + " " + run_of(20, '?') + ">";
    // At 101 bytes this is too long for one box row. Its only possible break is the tab, so the
    // case passes if the tab has become a space before the text is wrapped, not after.
    const std::string words = run_of(60, 'w') + "\t" + run_of(40, 'v');
    struct RunCase {
        const char* what;
        std::string line;
        // A tagline too long to follow the label starts on a line of its own, hence the CR LF at
        // the front. The console breaks at 80 columns even inside a word: 60 w's, the space and 19
        // v's fill a row and 21 v's are left, where the files break at the space.
        std::string console;  // after "Tagline Is: "
        std::vector<BoxRow> box;
        std::vector<std::string> rip_lines;
    };
    const std::vector<RunCase> cases = {
        {"every control byte", "<" + controls + ">", drawn, {{drawn, 21, "  \xB3"}}, {drawn}},
        {"a long line, its tab a space at the break",
         words,
         // (on the console's own layout: a line of its own, 80 bytes to a row)
         "\r\n" + run_of(60, 'w') + " " + run_of(19, 'v') + "\r\n" + run_of(21, 'v'),
         {{run_of(60, 'w'), 7, " \xB3"}, {run_of(40, 'v'), 17, " \xB3"}},
         {run_of(36, 'w') + "\\", run_of(24, 'w'), "!|@143H" + run_of(40, 'v')}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"), lumeko_test::kConfigTag);
        dir.write("lumeko.def", c.line + "\r\n");
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {});
        EXPECT_EQ(result.status, 0);
        // The output is compared up to the tagline and the three announcements; the closing lines
        // are checked in the run above.
        const std::string before = console_until("Creating Rip......", c.console);
        EXPECT_EQ(result.out.substr(0, before.size()), before);
        EXPECT_EQ(dir.read("TAGLINE.ASC"), ascii_of(c.box));
        EXPECT_EQ(dir.read("TAGLINE.ANS"), ansi_of(c.box));
        EXPECT_EQ(dir.read("TAGLINE.RIP"), rip_file(c.rip_lines));
    }
}

TEST(ControlBytes, EachTakesItsOneColumnAsASpaceOrAQuestionMark) {
    for (int code = 0; code < 256; ++code) {
        const char byte = static_cast<char>(code);
        // The ranges are tested on code and not on byte, because where char is signed the bytes
        // from 0x80 up are negative and would pass for control bytes. NUL is covered here too and
        // becomes "?", although a tag file's line cannot hold it.
        const char drawn = code == '\t' ? ' ' : code < 0x20 || code == 0x7F ? '?' : byte;
        EXPECT_EQ(lumeko::tagline_as_drawn(std::string("a") + byte + "z"), std::string("a") + drawn + "z")
            << "byte " << code;
    }
}

// The three files are one set: a failure on any of them leaves all three
// as they were, the ones written before it included.
TEST(DisplayRun, AFailingFileKeepsTheWholeOldSet) {
    struct FailCase {
        const char* what;
        std::string config;
        // Shows how far the run got. With the RIP path failing, the ASCII and ANSI pictures have
        // been written by then, which is the case that would show a file put in place too early;
        // with the ANSI path failing, the RIP file is not announced.
        std::string last_creating_line;
    };
    const std::vector<FailCase> cases = {
        {"RIP directory missing", lumeko_test::config_with(lumeko::rip_display, "NOWHERE/TAGLINE.RIP"),
         "Creating Rip......"},
        {"ANSI directory missing", lumeko_test::config_with(lumeko::ansi_display, "NOWHERE/TAGLINE.ANS"),
         "Creating ANSi....."},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_old_bbs_directory(dir, c.config);
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, console_until(c.last_creating_line) +
                                  "Error opening file, make sure that all files you are trying to use\r\n"
                                  "Exist! :------)\r\n");
        // Reads the configured file's usual name as well, although this run's configuration points
        // it elsewhere, so the old picture there must also be untouched.
        for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "old picture") << name;
        EXPECT_EQ(dir.listing(), lumeko_test::listing_with({"CONFIG.TAG", "lumeko.def"}));
    }
}

}  // namespace
