// SPDX-License-Identifier: MIT
// The console number format and the 80-column layout rules, in both the
// terminal mode and the plain mode used when output goes to a file; whether
// a terminal takes UTF-8, as the locale variables say.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "dos/console.h"
#include "support/scratch.h"

using lumeko::Console;

namespace {

// What the console writes while `show` drives it.
std::string console_output(bool terminal, const std::function<void(Console&)>& show, bool utf8_terminal = false) {
    lumeko_test::ScratchDir dir;
    lumeko_test::CapturedConsole captured(dir);
    {
        Console console(captured.handle(), lumeko::platform::kNoFile, terminal, utf8_terminal);
        show(console);
    }
    return captured.bytes();
}

std::string plain(const std::function<void(Console&)>& show) { return console_output(false, show); }

TEST(ConsoleNumber, Format) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, " 0 "},
        {5, " 5 "},
        {12, " 12 "},
        {9999999, " 9999999 "},
        {10000000, " 1E+07 "},
        {10000001, " 1E+07 "},
        {12345678, " 1.234568E+07 "},
        {12000000, " 1.2E+07 "},
        {123456789012, " 1.234568E+11 "},
        {-5, "-5 "},
        {-12345678, "-1.234568E+07 "},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(lumeko::format_console_number(value), text) << value;
}

TEST(ConsoleLayout, PiecesOnOneLine) {
    EXPECT_EQ(plain([](Console& c) {
                  c.show_text("Choosing Random Tag From");
                  c.show_number(5, false);
                  c.show_line("Possible Taglines");
                  c.show_text("Selected Tag Number");
                  c.show_number(3, true);
              }),
              "Choosing Random Tag From 5 Possible Taglines\r\nSelected Tag Number 3 \r\n");
}

TEST(ConsoleLayout, PieceThatDoesNotFitStartsANewLine) {
    const std::string fits(68, 'a'), too_long(69, 'b');
    EXPECT_EQ(plain([&](Console& c) {
                  c.show_text("Tagline Is: ");
                  c.show_line(fits);
              }),
              "Tagline Is: " + fits + "\r\n")
        << "ending exactly in column 80 gives one line break, not an empty line";
    EXPECT_EQ(plain([&](Console& c) {
                  c.show_text("Tagline Is: ");
                  c.show_line(too_long);
              }),
              "Tagline Is: \r\n" + too_long + "\r\n");
}

TEST(ConsoleLayout, LongPieceWrapsAtColumn80) {
    const std::string piece(170, 'x');
    EXPECT_EQ(plain([&](Console& c) { c.show_line(piece); }),
              std::string(80, 'x') + "\r\n" + std::string(80, 'x') + "\r\n" + std::string(10, 'x') + "\r\n");
    EXPECT_EQ(plain([&](Console& c) {
                  c.show_text(std::string(80, 'y'));
                  c.show_text("z");
              }),
              std::string(80, 'y') + "\r\nz");
    EXPECT_EQ(plain([&](Console& c) {
                  c.show_text("abc");
                  c.show_number(12345678, true);
              }),
              "abc 1.234568E+07 \r\n");
}

TEST(ConsoleModes, PlainOutputHasNoEscapes) {
    EXPECT_EQ(plain([](Console& c) {
                  c.clear_screen();
                  c.set_colour(14, 0);
                  c.show_line("Lumeko\x1b[2J");
                  c.finish();
              }),
              "Lumeko?[2J\r\n")
        << "plain mode adds no escape sequence and lets none through";
}

TEST(ConsoleModes, TerminalGetsColoursAndClearing) {
    EXPECT_EQ(console_output(true,
                             [](Console& c) {
                                 c.clear_screen();
                                 c.set_colour(14, 0);
                                 c.show_line("Hi");
                                 c.set_colour(12, 0);
                                 c.set_colour(9, 0);
                                 c.set_colour(11, 0);
                                 c.clear_screen();
                                 c.show_text("a\x1b[31mb");
                                 c.finish();
                             }),
              "\x1b[0;37;40m\x1b[2J\x1b[H"  // grey on black before any colour is set
              "\x1b[0;93;40mHi\r\n"
              "\x1b[0;91;40m\x1b[0;94;40m\x1b[0;96;40m"
              "\x1b[0;96;40m\x1b[2J\x1b[H"  // blanked in the colour in force
              "a?[31mb"                     // a tagline cannot drive the terminal
              "\x1b[0m");
}

// Each byte of a tagline takes one column on every kind of console: plain
// (a log), a terminal of another code page, and a UTF-8 terminal.
TEST(ConsoleModes, TaglineBytesOnEachKindOfConsole) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string plain, terminal, utf8_terminal;
    };
    const std::vector<Case> cases = {
        // clang-format off
        {"C0 controls", "a\x01\x07\x08\t\n\x0d\x1b[2Jz", "a???" "????[2Jz", "a???" "????[2Jz", "a???" "????[2Jz"},
        {"DEL", "x\x7fy", "x?y", "x?y", "x?y"},
        {"8-bit CSI, OSC and ST", "\x9b" "31m\x9d" "0;x\x9c", "\x9b" "31m\x9d" "0;x\x9c", "?31m?0;x?", "¢31m¥0;x£"},
        {"UTF-8 form of CSI", "\xc2\x9b" "2J", "\xc2\x9b" "2J", "??" "2J", "┬¢2J"},
        {"box drawing", "\xda\xc4\xbf\xb3\xc0\xcd\xd9", "\xda\xc4\xbf\xb3\xc0\xcd\xd9", "???" "????", "┌─┐│└═┘"},
        // clang-format on
        {"accents, blocks, no-break space", "Caf\x82 \xdb\xb0\xff.", "Caf\x82 \xdb\xb0\xff.", "Caf? ???.",
         "Café █░\xc2\xa0."},
    };
    for (const Case& c : cases) {
        const auto show = [&](Console& console) { console.show_text(c.bytes); };
        EXPECT_EQ(plain(show), c.plain) << c.name;
        EXPECT_EQ(console_output(true, show), c.terminal) << c.name;
        EXPECT_EQ(console_output(true, show, true), c.utf8_terminal) << c.name;
    }
}

// A box character is one column, though three bytes of UTF-8: the line
// still breaks after 80 of them.
TEST(ConsoleLayout, CodePage437CharactersTakeOneColumnEach) {
    std::string line;
    for (int i = 0; i < 80; ++i) line += "─";
    EXPECT_EQ(console_output(
                  true, [](Console& c) { c.show_text(std::string(81, '\xc4')); }, true),
              line + "\r\n─");
}

}  // namespace

// Whether a terminal takes UTF-8, from the locale variables as a sysop's
// shell leaves them: the first of LC_ALL, LC_CTYPE and LANG that is set and
// not empty decides, and only its codeset counts.
TEST(ConsoleLocale, UTF8FromTheFirstLocaleVariableSet) {
    struct Case {
        const char* lc_all;  // null: not set
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "en_GB.Utf-8", true},
        {nullptr, nullptr, "nl_NL.UTF8", true},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", true},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, nullptr, "de_DE.ISO-8859-15@euro", false},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "en_US", false},  // no codeset named
        {nullptr, nullptr, "UTF-8", false},  // a codeset is no locale
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "en_US.UTF-8x", false},
        {nullptr, nullptr, "xx_XX@UTF-8", false},  // a modifier, not a codeset
        {nullptr, "C", "en_US.UTF-8", false},      // LC_CTYPE over LANG
        {nullptr, "POSIX", "en_US.UTF-8", false},
        {nullptr, "en_US.UTF-8", "C", true},
        {nullptr, "", "en_US.UTF-8", true},  // empty is as unset
        {nullptr, "", "C", false},
        {"C", "en_US.UTF-8", "en_US.UTF-8", false},  // LC_ALL over both
        {"POSIX", nullptr, "C.UTF-8", false},
        {"en_US.ISO-8859-1", "en_US.UTF-8", nullptr, false},
        {"de_DE.utf8", "C", "POSIX", true},
        {"", "en_US.UTF-8", "C", true},
        {"", "ISO-8859-1", "en_US.UTF-8", false},
        {"", "", "C.UTF-8", true},
    };
    for (const Case& c : cases) {
        const auto shown = [](const char* value) {
            return value ? "\"" + std::string(value) + "\"" : std::string("unset");
        };
        EXPECT_EQ(lumeko::locale_takes_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << "LC_ALL " << shown(c.lc_all) << ", LC_CTYPE " << shown(c.lc_ctype) << ", LANG " << shown(c.lang);
    }
}
