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
#include "support/bbs_directory.h"
#include "support/display_writers.h"
#include "support/scratch.h"

namespace {

using lumeko::DisplaySet;
using lumeko_test::ScratchDir;

using lumeko::ansi_display;
using lumeko::ascii_display;
using lumeko::rip_display;

std::string run_of(std::size_t count, char byte) { return std::string(count, byte); }

// Centres the tagline as a run does and writes one display file.
std::string write_display(lumeko::DisplayFile row, const std::string& tagline) {
    ScratchDir dir;
    DisplaySet file;
    lumeko_test::write_display_file(row, dir.at("display.out"), tagline, file);
    return dir.read("display.out");
}

// The lines of a file whose every line ends in CR LF; a missing final CR LF
// is a test failure.
std::vector<std::string> lines_of(const std::string& bytes) {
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
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// ---- ASCII -------------------------------------------------------------

// The ten rows, with row 5 as given.
std::string ascii_file(const std::string& row5) {
    return join_lines({
        "\xDA" + run_of(77, '\xC4') + "\xBF",
        "\xB3" + run_of(26, ' ') + "Your Tagline Of The Day:" + run_of(27, ' ') + "\xB3",
        "\xC0\xC2" + run_of(75, '\xC4') + "\xC2\xD9",
        " \xB3" + run_of(63, ' ') + "Lumeko 1.1B \xB3",
        row5,
        " \xB3" + run_of(75, ' ') + "\xB3",
        " \xB3" + run_of(75, ' ') + "\xB3",
        "\xDA\xC1" + run_of(75, '\xC4') + "\xC1\xBF",
        "\xB3" + run_of(57, ' ') + "<Enter To Continue> \xB3",
        "\xC0" + run_of(77, '\xC4') + "\xD9",
    });
}

struct AsciiCase {
    std::string tagline;
    std::size_t pad;      // spaces on each side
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
        ASSERT_EQ(row5.size(), 78u);
        const std::string bytes = write_display(ascii_display, c.tagline);
        EXPECT_EQ(bytes, ascii_file(row5));
        EXPECT_EQ(bytes.size(), 806u);
    }
}

TEST(AsciiFile, LongTaglinesWidenOnlyTheirRow) {
    // 75 bytes is one past the frame; 32766 is the longest line a tag file
    // gives. Nothing is cut and the frame rows stay as they are.
    const std::string just_past = run_of(75, 'w');
    EXPECT_EQ(write_display(ascii_display, just_past), ascii_file(" \xB3" + just_past + "  \xB3"));

    const std::string longest = run_of(32765, 'w') + "!";
    EXPECT_EQ(write_display(ascii_display, longest), ascii_file(" \xB3" + longest + " \xB3"));
}

TEST(AsciiFile, ReplacesAnOlderLongerFile) {
    ScratchDir dir;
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
        std::size_t pad;
    };
    const std::vector<AnsiCase> cases = {
        {"Nothing is foolproof", 27},
        {"", 37},
        {"Reboot: the cure of all", 25},
        {"\x1B[2J\x1B[5;5H\x07\xC4\xB3\xFE\x80", 29},  // escapes and high bytes pass through
        {run_of(32766, '\xDB'), 0},
    };
    for (const AnsiCase& c : cases) {
        SCOPED_TRACE("tagline of " + std::to_string(c.tagline.size()) + " bytes");
        const std::string pad = run_of(c.pad, ' ');
        std::vector<std::string> lines = kAnsiFrame;
        lines.push_back(ansi_line11(pad + c.tagline + pad));
        EXPECT_EQ(write_display(ansi_display, c.tagline), join_lines(lines));
    }
}

TEST(AnsiFile, TaglineLineOfTwentyBytesIsNinetyEight) {
    const std::vector<std::string> lines = lines_of(write_display(ansi_display, "Nothing is foolproof"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10].size(), 98u);
}

// ---- RIP ---------------------------------------------------------------

const char kRipPrefix[] = "!|c08|Y00000100|@1D6PLumeko 1.1B|c0E|@1437";

// The whole RIP file around the given text lines (the first of them follows
// the prefix).
std::string rip_file(std::vector<std::string> text_lines) {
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
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + (i + 1) % 10));
    return text;
}

TEST(RipFile, FixedLinesHaveTheirLengths) {
    const std::vector<std::string> lines = lines_of(rip_file({""}));
    const std::size_t lengths[] = {79, 1, 79, 30, 42, 7, 1};
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1;
}

// count escaped pairs: "\" and the byte.
std::string pairs(std::size_t count, char byte) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string("\\") + byte;
    return text;
}

TEST(RipFile, SplitsCutsAndEscapesTheText) {
    struct RipCase {
        const char* what;
        std::string tagline;
        std::vector<std::string> text_lines;
    };
    const std::vector<RipCase> cases = {
        {"short", "Nothing is foolproof", {"Nothing is foolproof"}},
        {"empty", "", {""}},
        {"fills the line", digits(36), {digits(36)}},
        {"one byte over", digits(37), {digits(36) + "\\", "7"}},
        {"cut to 63", digits(80), {digits(36) + "\\", digits(63).substr(36)}},
        {"cut before escaping", digits(63) + "|x", {digits(36) + "\\", digits(63).substr(36)}},
        {"bar", "a|b", {"a\\|b"}},
        {"bang", "Hi!", {"Hi\\!"}},
        {"trailing backslash", "C:\\", {"C:\\\\"}},
        {"all three", "\\|!", {"\\\\\\|\\!"}},
        {"escaped to exactly 36", digits(34) + "!", {digits(34) + "\\!"}},
        {"pair kept whole", digits(35) + "|z", {digits(35) + "\\", "\\|z"}},
        {"pair ends the line", digits(34) + "\\z", {digits(34) + "\\\\\\", "z"}},
        {"three lines", std::string(63, '|'), {pairs(18, '|') + "\\", pairs(39, '|') + "\\", pairs(6, '|')}},
        {"cut, then escaped", std::string(70, '!'), {pairs(18, '!') + "\\", pairs(39, '!') + "\\", pairs(6, '!')}},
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
        for (const std::string& line : lines_of(bytes)) EXPECT_LE(line.size(), 79u);
    }
}

// Reads the tagline back the way a RIPscrip terminal reads the text
// parameter: "\" before a line end joins the lines, "\" before another byte
// makes that byte plain text, and a bare "|" or "!" would end the text.
std::string read_rip_text(const std::string& file) {
    const std::string prefix = kRipPrefix;
    std::size_t at = file.find(prefix);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no text command";
        return "";
    }
    at += prefix.size();
    std::string text;
    for (;;) {
        if (file.compare(at, 2, "\r\n") == 0) break;
        const char byte = file.at(at);
        if (byte == '|' || byte == '!') {
            ADD_FAILURE() << "the text ends early, at byte " << at;
            break;
        }
        if (byte == '\\') {
            if (file.compare(at + 1, 2, "\r\n") == 0) {
                at += 3;
                continue;
            }
            text.push_back(file.at(at + 1));
            at += 2;
            continue;
        }
        text.push_back(byte);
        ++at;
    }
    if (file.compare(at, 11, "\r\n!|#|#|#\r\n") != 0) ADD_FAILURE() << "the scene end does not follow the text";
    return text;
}

TEST(RipFile, TerminalReadsBackTheFirst63Bytes) {
    const std::vector<std::string> taglines = {
        "|*|e|#|#|# wipes the screen",
        "Backslash at the very end\\",
        "!|1B00|1U00 a button of my own!",
        digits(30) + "\\\\\\|||!!!" + digits(30),
        std::string(40, '\\') + std::string(40, '|'),
        "\xB3\xC4 high bytes \x80\xFF and ESC \x1B[0m",
    };
    for (const std::string& tagline : taglines) {
        SCOPED_TRACE(tagline);
        EXPECT_EQ(read_rip_text(write_display(rip_display, tagline)), tagline.substr(0, 63));
    }
}

// ---- a whole run -------------------------------------------------------

// The tagline has a "|" and a "!" for the RIP file to escape; the ASCII and
// ANSI files take it as it is.
const std::string kRunTagline = "Log off? Never|Ever!";  // 20 bytes

std::string expected_ascii() { return ascii_file(" \xB3" + run_of(27, ' ') + kRunTagline + run_of(27, ' ') + " \xB3"); }

std::string expected_ansi() {
    std::vector<std::string> lines = kAnsiFrame;
    lines.push_back(ansi_line11(run_of(27, ' ') + kRunTagline + run_of(27, ' ')));
    return join_lines(lines);
}

std::string expected_rip() { return rip_file({"Log off? Never\\|Ever\\!"}); }

// A BBS directory with a one-line tag file and older display files.
void write_old_bbs_directory(const ScratchDir& dir, const std::string& config) {
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old picture"), config);
    dir.write("lumeko.def", kRunTagline + "\r\n");
}

// The console up to and including the given "Creating" line.
std::string console_until(const std::string& last_creating_line) {
    std::string out =
        "Lumeko For RemoteAccess 2.x\r\n"
        "No TagFile Name Specified, Using Default LUMEKO.DEF\r\n"
        "Choosing Random Tag From 1 Possible Taglines\r\n"
        "Selected Tag Number 1 \r\n"
        "Please Wait.....Fetching Selected Tagline\r\n"
        "Tagline Is: " +
        kRunTagline + "\r\n";
    for (const char* line : {"Creating ASCII....", "Creating ANSi.....", "Creating Rip......"}) {
        out += std::string(line) + "\r\n";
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
    EXPECT_EQ(dir.listing(), lumeko_test::listing_with({"CONFIG.TAG", "lumeko.def"}));

    // The closing lines follow the three files; the credit between the
    // first and last is free wording.
    const std::string before = console_until("Creating Rip......") + "Thanks For Using Lumeko\r\n";
    const std::string after = "See Docs For Support Info\r\n";
    ASSERT_GE(result.out.size(), before.size() + after.size());
    EXPECT_EQ(result.out.substr(0, before.size()), before);
    EXPECT_EQ(result.out.substr(result.out.size() - after.size()), after);
    const std::string credit = result.out.substr(before.size(), result.out.size() - before.size() - after.size());
    EXPECT_EQ(credit.find("\r\n"), credit.size() - 2) << "one credit line: " << credit;
}

// The three files are one set: a failure on any of them leaves all three
// as they were, the ones written before it included.
TEST(DisplayRun, AFailingFileKeepsTheWholeOldSet) {
    struct FailCase {
        const char* what;
        std::string config;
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
        for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "old picture") << name;
        EXPECT_EQ(dir.listing(), lumeko_test::listing_with({"CONFIG.TAG", "lumeko.def"}));
    }
}

}  // namespace
