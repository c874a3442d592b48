// SPDX-License-Identifier: MIT
// The tag file path from the command line, as DOS would hand it over: one
// command tail, leading spaces gone, letters in capitals, never cut short.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/command_tail.h"

namespace {

TEST(CommandTail, DosRules) {
    struct Case {
        std::vector<std::string> args;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"tags.txt"}, "TAGS.TXT"},
        {{"  tags.txt"}, "TAGS.TXT"},
        {{"\ttags.txt"}, "\tTAGS.TXT"},
        {{"my", "tags.txt "}, "MY TAGS.TXT "},
        {{"", "x"}, "X"},
        {{"/bbs/Tags/caf\xe9.txt"}, "/BBS/TAGS/CAF\xe9.TXT"},
        {{std::string(300, 'a')}, std::string(300, 'A')},
    };
    for (const auto& c : cases) EXPECT_EQ(lumeko::command_tail(c.args), c.tail);
}

// Windows hands the program its command line whole; cmd keeps the blank
// before a redirection, and a path with spaces comes in double quotes.
TEST(CommandTail, WholeLineAsWindowsHandsItOver) {
    struct Case {
        std::string whole;
        std::string typed;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {" tags.txt", "tags.txt"},
        {" tags.txt ", "tags.txt"},  // lumeko.exe tags.txt > NUL
        {" tags.txt \t \t", "tags.txt"},
        {"  \t", ""},
        {"\ttags.txt", "\ttags.txt"},  // a leading tab stays, as on DOS
        {" \"C:\\BBS Files\\tags.txt\"", "C:\\BBS Files\\tags.txt"},
        {" \"C:\\BBS Files\\tags.txt\"  ", "C:\\BBS Files\\tags.txt"},  // quoted, then redirected
        {" \" tags.txt \"", " tags.txt "},                              // inside the quotes, exactly
        {" \"\"", ""},
        {" \"", "\""},  // one quote alone stays, to be refused
        {" \"tags.txt", "\"tags.txt"},
        {" tags\".txt\"", "tags\".txt\""},
        {" \"a\" \"b\"", "a\" \"b"},  // one pair only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lumeko::typed_command_tail(c.whole), c.typed) << '[' << c.whole << ']';
        std::string capitals = c.typed;
        for (char& ch : capitals)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(lumeko::command_tail(c.whole), capitals) << '[' << c.whole << ']';
    }
}

}  // namespace
