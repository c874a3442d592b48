// SPDX-License-Identifier: MIT
// Names as standard error shows them: nothing that a terminal or a mail
// reader would obey or hide, and UTF-8 names as the sysop wrote them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/printable_name.h"

namespace {

TEST(PrintableName, OneRuleForEveryByte) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"TAGLINE.ASC", "TAGLINE.ASC"},
        {"C:\\BBS\\A B.ASC", "C:\\BBS\\A B.ASC"},
        {"A.ASC\t", "A.ASC\\t"},
        {"a\nb\rc", "a\\nb\\rc"},
        {"A\x1b]0;owned\x07\x1b[2J.ASC", "A\\e]0;owned\\x07\\e[2J.ASC"},
        {std::string("x\0y", 3), "x\\x00y"},
        {"\x1f\x7f", "\\x1f\\x7f"},
        {"caf\xc3\xa9 cr\xc3\xa8me \xe2\x80\xa6 \xf0\x9f\x9a\x80",
         "caf\xc3\xa9 cr\xc3\xa8me \xe2\x80\xa6 \xf0\x9f\x9a\x80"},
        {"caf\xe9", "caf\\xe9"},  // code page 437 or Latin-1, not UTF-8
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},                              // U+009B, the C1 escape a terminal may obey
        {"\xc2\xa0", "\xc2\xa0"},                      // U+00A0, the first character past C1
        {"\x9b", "\\x9b"},                             // the C1 escape as one byte
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong "/"
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // another
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate half
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},      // U+10FFFF itself
        {"\xe2\x80", "\\xe2\\x80"},                    // cut short at the end
        {"\xe2\x80x", "\\xe2\\x80x"},                  // cut short by a letter
        {"\\x41 and \\e", "\\x41 and \\e"},            // backslashes as they are
        {"\\u{202e}", "\\u{202e}"},                    // and an escape typed in a name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lumeko::printable_name(c.name), c.shown) << c.shown;
        EXPECT_EQ(lumeko::printable_name(c.shown), c.shown) << c.shown << ": shown twice, changed again";
    }
}

// A path in a command the sysop pastes: one word to the shell whatever it
// holds, and a control byte in it still shown, not obeyed.
TEST(PrintableName, ShellQuotedPathIsOneWord) {
    struct Case {
        std::string path;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"/srv/bbs/tagline.ans", "'/srv/bbs/tagline.ans'"},
        {"/srv/bbs/sysop's gfx/a b.ans", "'/srv/bbs/sysop'\\''s gfx/a b.ans'"},
        {"''", "''\\'''\\'''"},
        {"$HOME/`x`/*.ans;\\", "'$HOME/`x`/*.ans;\\'"},  // nothing but ' ends single quotes
        {"/srv/\x1b]0;x\x07", "'/srv/\\e]0;x\\x07'"},
        {"/srv/caf\xc3\xa9", "'/srv/caf\xc3\xa9'"},
    };
    for (const Case& c : cases) EXPECT_EQ(lumeko::shell_quoted(c.path), c.quoted) << c.path;
}

// A character that shows as nothing, or that turns round or breaks the text
// after it, would let one name pass for another in a log: each is shown by
// its code point, and the characters beside each range stay as they are.
TEST(PrintableName, InvisibleAndDirectionCharactersByTheirCodePoint) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"TAGS\xe2\x80\xae"
         "CSA.BAT",
         "TAGS\\u{202e}CSA.BAT"},  // U+202E right-to-left override
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\\u{202a}\\u{202b}\\u{202c}\\u{202d}"},  // the other embeddings and overrides
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},  // the isolates
        {"\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x80\x8e\xe2\x80\x8f",
         "\\u{200b}\\u{200c}\\u{200d}\\u{200e}\\u{200f}"},  // zero-width space, joiners, marks
        {"A\xe2\x80\xa8"
         "B\xe2\x80\xa9"
         "C",
         "A\\u{2028}B\\u{2029}C"},                                 // line and paragraph separators
        {"\xef\xbb\xbfTAGS.TXT", "\\u{feff}TAGS.TXT"},             // a byte order mark
        {"SOFT\xc2\xadHYPHEN", "SOFT\\u{00ad}HYPHEN"},             // four digits at least
        {"\xd8\x9c", "\\u{061c}"},                                 // Arabic letter mark
        {"\xe2\x81\xa0", "\\u{2060}"},                             // word joiner
        {"\xef\xb8\x8f", "\\u{fe0f}"},                             // a variation selector
        {"\xf3\xa0\x80\x81", "\\u{e0001}"},                        // a language tag
        {"\xf3\xa0\x87\xaf", "\\u{e01ef}"},                        // the last variation selector
        {"\xe2\x80\x8a\xe2\x80\x90", "\xe2\x80\x8a\xe2\x80\x90"},  // U+200A hair space, U+2010 hyphen
        {"\xe2\x80\xaf", "\xe2\x80\xaf"},                          // U+202F narrow no-break space
        {"\xef\xbb\xbe\xef\xbc\x80", "\xef\xbb\xbe\xef\xbc\x80"},  // U+FEFE, U+FF00 beside the mark
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lumeko::printable_name(c.name), c.shown) << c.shown;
        EXPECT_EQ(lumeko::printable_name(c.shown), c.shown) << c.shown << ": shown twice, changed again";
    }
}

}  // namespace
