// SPDX-License-Identifier: MIT
// The command tail as a batch file hands it over through cmd: the blank
// that cmd keeps before a redirection, and a path with spaces in quotes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

using lumeko_test::ScratchDir;

TEST(WindowsCommandTail, AsABatchFileWritesIt) {
    struct Case {
        const char* name;
        std::string arguments;  // after the program's name in RUN.BAT
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a blank before the redirection", "tags.txt > OUT.TXT", 0, ""},
        {"blanks and a tab at the end", "tags.txt \t ", 0, ""},
        {"a quoted path with a space", "\"BBS Files\\tags.txt\" > OUT.TXT", 0, ""},
        {"a quoted path, then blanks", "\"BBS Files\\tags.txt\"   ", 0, ""},
        {"a quote inside the path", "BBS\" Files\\tags.txt\" > OUT.TXT", 1,
         "lumeko: BBS\" Files\\tags.txt\": refused character double quote (0x22) at column 4\r\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir);
        dir.make_dir("BBS Files");
        dir.write("tags.txt", "From beside CONFIG.TAG\r\n");
        dir.write("BBS Files/tags.txt", "From BBS Files\r\n");
        dir.write("RUN.BAT", "@\"" + lumeko_test::program_path() + "\" " + c.arguments + "\r\n");
        const lumeko_test::RunResult result = lumeko_test::run_command_line(dir, "cmd /c RUN.BAT");
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.out << result.err;
        EXPECT_EQ(result.err, c.err) << c.name;
        if (c.status != 0) continue;
        const std::string tagline = c.arguments.find("BBS Files") == std::string::npos ? "From beside CONFIG.TAG"
                                                                                      : "From BBS Files";
        EXPECT_NE(dir.read("TAGLINE.ASC").find(tagline), std::string::npos) << c.name;
        const std::string console = c.arguments.find("OUT.TXT") == std::string::npos ? result.out : dir.read("OUT.TXT");
        EXPECT_NE(console.find("Tagline Is: " + tagline + "\r\n"), std::string::npos) << c.name << ": " << console;
    }
}

}  // namespace
