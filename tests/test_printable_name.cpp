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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lumeko::printable_name(c.name), c.shown) << c.shown;
        EXPECT_EQ(lumeko::printable_name(c.shown), c.shown) << c.shown << ": shown twice, changed again";
    }
}

}  // namespace
