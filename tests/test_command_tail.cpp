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
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("lumeko")};
        std::vector<std::string> copies = c.args;
        for (auto& arg : copies) argv.push_back(arg.data());
        EXPECT_EQ(lumeko::command_tail(static_cast<int>(argv.size()), argv.data()), c.tail);
    }
}

}  // namespace
