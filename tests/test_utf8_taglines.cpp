// SPDX-License-Identifier: MIT
// Taglines saved as UTF-8 reach callers in code page 437, which is what
// their terminals draw: each tag file here gives exactly the display files
// that a tag file holding the code page 437 bytes would give, centred on
// the converted bytes, and the console shows those bytes too.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/code_page_437.h"
#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

struct Case {
    const char* name;
    std::string line;   // as the tag file holds it
    std::string shown;  // what callers get, in code page 437
};

const std::vector<Case> kCases = {
    // ASCII stays; a character code page 437 has becomes its byte.
    {"letters that code page 437 has", "Caf\xC3\xA9 cr\xC3\xA8me, \xC2\xBD \xC2\xA3 \xC3\x9F \xE2\x96\x91\xE2\x94\x82",
     "Caf\x82 cr\x8Ame, \xAB \x9C \xE1 \xB0\xB3"},
    {"the no-break space, whose byte is telnet's IAC", "10\xC2\xA0km", "10 km"},
    // The look-alikes, each of them.
    {"quotes and primes",
     "\xE2\x80\x98"
     "a\xE2\x80\x99\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\xB2 \xE2\x80\x9C"
     "b\xE2\x80\x9D"
     "\xE2\x80\x9E\xE2\x80\x9F\xE2\x80\xB3",
     "'a'''' \"b\"\"\"\""},
    {"dashes and the minus", "\xE2\x80\x90\xE2\x80\x91\xE2\x80\x92\xE2\x80\x93\xE2\x80\x94\xE2\x80\x95\xE2\x88\x92",
     "-------"},
    {"ellipsis, bullet, signs", "\xE2\x80\xA6 \xE2\x80\xA2 \xC2\xA9 \xC2\xAE \xE2\x84\xA2 \xE2\x82\xAC \xC3\x97",
     "... * (C) (R) TM EUR x"},
    {"typographic spaces",
     "a\xE2\x80\x82"
     "b\xE2\x80\x89"
     "c\xE2\x80\x8A"
     "d\xE2\x80\xAF"
     "e",
     "a b c d e"},
    {"what shows nothing",
     "a\xE2\x80\x8B"
     "b\xE2\x80\x8C"
     "c\xE2\x80\x8D"
     "d\xE2\x81\xA0"
     "e\xEF\xBB\xBF"
     "f\xEF\xB8\x8F",
     "abcdef"},
    {"decomposed, as macOS saves it",
     "Cafe\xCC\x81 cre\xCC\x80me n\xCC\x83"
     "a\xCD\xAF",
     "Cafe creme na"},
    // Letters that code page 437 lacks are written as Unicode's
    // transliteration writes them; what it writes in no ASCII, and all
    // else, becomes a question mark each.
    {"marks taken off",
     "\xC5\x81\xC3\xB3"
     "d\xC5\xBA \xC5\x8C"
     "saka \xC4\x90\xC3\xA0 N\xE1\xBA\xB5ng \xC8\x98\xC7\xBC",
     "L\xA2"
     "dz Osaka D\x85 Nang SAE"},
    {"letters without a decomposition", "łŁøØđðÞß", "lLoOddTH\xE1"},
    {"Polish", "Zażółć gęślą jaźń",
     "Za"
     "z\xA2"
     "lc gesla jazn"},
    {"Russian", "Привет, мир", "Privet, mir"},
    {"the Ukrainian apostrophe", "пʼять", "p'at'"},
    {"numerals, fractions and arrows", "Ⅷ → ⅓", "VIII -> 1/3"},
    {"a C1 control, which a terminal might obey",
     "\xC2\x9B"
     "31mX",
     "?31mX"},
    {"letters transliterated beyond ASCII", "ʒ Ə", "? ?"},
    {"everything else", "\xF0\x9F\x9A\x80 \xE6\x97\xA5\xE6\x9C\xAC \xC3\xB8 \xD0\x96", "? ?? o Z"},
    // Where two rules could take a character, the earlier one does.
    {"the half in code page 437, not as 1/2", "½ cup", "\xAB cup"},
    {"the multiplication sign as x, not *", "3×4", "3x4"},
    {"the soft hyphen as nothing, not -", "Kinder\u00ADgarten", "Kindergarten"},
    {"the acute accent and superscripts, which the transliteration keeps", "x¹ y³ rock´n´roll", "x1 y3 rock'n'roll"},
    {"a fraction without the space the transliteration puts before it", "⅓ cup", "1/3 cup"},
    {"pi alone, and pi r squared, in code page 437", "π = C/d, A = πr²", "\xE3 = C/d, A = \xE3r\xFD"},
    {"a Greek word in Latin letters, pi alone beside it", "Σωκράτης: το π", "Sokrates: to \xE3"},
    {"a Greek word with its accent decomposed", "ε\u0301τσι", "etsi"},
    {"a line mixing them", "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\xA6 \xE2\x80\x94 \xF0\x9F\x9A\x80",
     "Caf\x82 cr\x8Ame ... - ?"},
    // Lines that are not UTF-8 stay as they are, byte for byte.
    {"an invalid sequence", "Caf\xC3( cr\xC3\xA8me", "Caf\xC3( cr\xC3\xA8me"},
    {"an overlong form", "\xC0\xAF \xC3\xA9t\xC3\xA9", "\xC0\xAF \xC3\xA9t\xC3\xA9"},
    {"a surrogate", "\xED\xA0\x80 \xC3\xA9t\xC3\xA9", "\xED\xA0\x80 \xC3\xA9t\xC3\xA9"},
    {"past U+10FFFF", "\xF4\x90\x80\x80 \xC3\xA9", "\xF4\x90\x80\x80 \xC3\xA9"},
    {"a line cut in the middle of a character", "caf\xC3", "caf\xC3"},
    {"a code page 437 line",
     "\xC9\xCD\xBB Caf\x82 \xDB\xB2\xB1\xB0 \x9C"
     "5",
     "\xC9\xCD\xBB Caf\x82 \xDB\xB2\xB1\xB0 \x9C"
     "5"},
    {"plain ASCII", "Nothing is foolproof", "Nothing is foolproof"},
};

TEST(Utf8Taglines, DisplayFilesHoldTheCodePage437Bytes) {
    for (const Case& c : kCases) {
        const lumeko_test::CompleteRun utf8 = lumeko_test::complete_run(c.line + "\r\n");
        const lumeko_test::CompleteRun cp437 = lumeko_test::complete_run(c.shown + "\r\n");
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
            EXPECT_EQ(utf8.files[i], cp437.files[i]) << c.name << ": " << lumeko_test::kDisplayNames[i];
        EXPECT_NE(cp437.console.find("Tagline Is: " + c.shown + "\r\n"), std::string::npos)
            << c.name << ": the code page 437 line was itself converted";
        EXPECT_NE(utf8.console.find("Tagline Is: " + c.shown + "\r\n"), std::string::npos)
            << c.name << ": the console shows what callers see";
    }
}

// A tagline of 74 characters, which would fit one row, but of more bytes
// once written in ASCII: "TH" for thorn, "1/3" for the fraction.
TEST(Utf8Taglines, TransliterationCanMakeATaglineWrap) {
    const lumeko_test::CompleteRun run = lumeko_test::complete_run(
        "Þórður's cake: ⅓ cup flour, ⅔ cup milk, ⅛ tsp salt, ⅞ cup sugar. Þakka þér\r\n");
    const std::string first = "TH\xA2rdur's cake: 1/3 cup flour, 2/3 cup milk, 1/8 tsp salt, 7/8 cup sugar.";
    const std::string second = "THakka th\x82r";
    const std::string& ascii = run.files[lumeko::ascii_display];
    EXPECT_NE(ascii.find("\r\n \xB3 " + first + " \xB3\r\n"), std::string::npos) << ascii;
    EXPECT_NE(ascii.find("\r\n \xB3" + std::string(31, ' ') + second + std::string(33, ' ') + "\xB3\r\n"),
              std::string::npos)
        << ascii;
}

// The characters a caller sees as a question mark are told in order, each
// once, whichever rule gave up on it.
TEST(Utf8Taglines, ConversionListsWhatBecameAQuestionMark) {
    const lumeko::Conversion converted = lumeko::converted_to_code_page_437("ʒ ł \xC2\x9B 🚀 Ж ʒ");
    EXPECT_EQ(converted.bytes, "? l ? ? Z ?");
    EXPECT_TRUE(converted.was_utf8);
    EXPECT_EQ(converted.unshown, (std::vector<char32_t>{0x0292, 0x009B, 0x1F680, 0x0292}));
}

// Centring counts the converted bytes: "Café" is 5 bytes of UTF-8 but 4
// on the caller's screen, and the two lengths centre differently.
TEST(Utf8Taglines, CentredAsConverted) {
    const lumeko_test::CompleteRun run = lumeko_test::complete_run("Caf\xC3\xA9\r\n");
    const std::string pad(35, ' ');
    EXPECT_NE(run.files[lumeko::ascii_display].find("\r\n \xB3" + pad + "Caf\x82" + pad + " \xB3\r\n"),
              std::string::npos);
    EXPECT_NE(run.files[lumeko::ansi_display].find("\x1b[9;3H" + pad + "Caf\x82" + pad + "\x1b[15;1H"),
              std::string::npos);
    EXPECT_NE(run.files[lumeko::rip_display].find("Caf\x82\r\n"), std::string::npos);
}

}  // namespace
