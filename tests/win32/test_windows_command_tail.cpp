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

// cmd's status when it could not start the program at all. Under Wine on a
// loaded machine that now and then happens to a program that is there, as
// a refused process start does (the harness tries those again too); lumeko
// itself never exits with it.
constexpr int kCommandNotStarted = 9009;

lumeko_test::RunResult run_batch_file(const ScratchDir& dir) {
    lumeko_test::RunResult result;
    for (int attempt = 0; attempt < 5; ++attempt) {
        result = lumeko_test::run_command_line(dir, "cmd /c RUN.BAT");
        if (result.status != kCommandNotStarted) break;
    }
    return result;
}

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
        const lumeko_test::RunResult result = run_batch_file(dir);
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
