// SPDX-License-Identifier: MIT
// The command tail as a batch file hands it over through cmd: the blank
// that cmd keeps before a redirection, a path with spaces in quotes, and
// the options before it, a quoted BBS directory on another drive among
// them.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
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

lumeko_test::RunResult run_batch_file(const ScratchDir& dir, const std::string& batch = "RUN.BAT") {
    lumeko_test::RunResult result;
    for (int attempt = 0; attempt < 5; ++attempt) {
        result = lumeko_test::run_command_line(dir, "cmd /c " + batch);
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

// The same directory by its name on drive Z:, which Wine maps to the Linux
// root, so that a run can start on another drive than the one -C names;
// on C: as it is where the system is not Wine.
std::string on_another_drive(const std::string& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Through a function of no arguments, which any function pointer may
    // be cast to and back from.
    const auto found = GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(found));
    char* name = unix_name ? unix_name(std::wstring(path.begin(), path.end()).c_str()) : nullptr;
    if (name == nullptr) return path;
    std::string on_z = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    std::replace(on_z.begin(), on_z.end(), '/', '\\');
    return on_z;
}

// RUN.BAT moves to a directory of its own on another drive first, as cd /d
// does, and runs the program there with these options: what it writes
// outside the BBS directory lands in that one.
TEST(WindowsCommandTail, OptionsAsABatchFileWritesThem) {
    struct Case {
        const char* name;
        std::string arguments;  // after the program's name; @BBS@ for the BBS directory
        int status;
        std::string tagline;     // for a complete run
        std::string out_begins;  // for any other
    };
    const std::string usage = "Usage: lumeko [OPTION]... [TAGFILE]\r\n";
    const std::vector<Case> cases = {
        {"/? alone", "/?", 0, "", usage},
        {"/? before the tag file", "/? tags.txt", 0, "", usage},
        {"-C, quoted", "-C \"@BBS@\" > OUT.TXT", 0, "From BBS Files", ""},
        {"--directory=, quoted, then blanks", "--directory=\"@BBS@\"   > OUT.TXT", 0, "From BBS Files", ""},
        {"-C, then a quoted tag file", "-C \"@BBS@\" \"My Tags.txt\" > OUT.TXT", 0, "From My Tags.txt", ""},
        {"-C, a quote without its pair", "-C \"@BBS@", 2, "", ""},
        {"-C, no such directory", "-C \"@BBS@\\No Such\"", 1, "", ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.make_dir("Elsewhere");
        dir.make_dir("BBS Files");
        dir.write("BBS Files/CONFIG.TAG", lumeko_test::kConfigTag);
        dir.write("BBS Files/lumeko.def", "From BBS Files\r\n");
        dir.write("BBS Files/My Tags.txt", "From My Tags.txt\r\n");
        std::string arguments = c.arguments;
        const std::string bbs = dir.path() + "\\BBS Files";
        for (std::size_t at; (at = arguments.find("@BBS@")) != std::string::npos;) arguments.replace(at, 5, bbs);
        dir.write("RUN.BAT", "@cd /d \"" + on_another_drive(dir.at("Elsewhere")) + "\"\r\n@\"" +
                                 lumeko_test::program_path() + "\" " + arguments + "\r\n");
        const lumeko_test::RunResult result = run_batch_file(dir);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.out << result.err;
        EXPECT_EQ(result.out.substr(0, c.out_begins.size()), c.out_begins) << c.name;
        const std::vector<std::string> elsewhere = dir.listing("Elsewhere");
        EXPECT_TRUE(elsewhere.empty() || elsewhere == std::vector<std::string>{"OUT.TXT"}) << c.name;
        if (c.status != 0 || c.tagline.empty()) continue;
        EXPECT_NE(dir.read("BBS Files/TAGLINE.ASC").find(c.tagline), std::string::npos) << c.name;
        const std::string console = dir.read("Elsewhere/OUT.TXT");
        EXPECT_NE(console.find("Tagline Is: " + c.tagline + "\r\n"), std::string::npos) << c.name << ": " << console;
    }
}

}  // namespace
