// SPDX-License-Identifier: MIT
// The options as a sysop types them, run through the built program: the
// answers to --help and --version touch no file; -C finds CONFIG.TAG, the
// tag file and relative display paths in the BBS directory; an option
// after the tag file is part of its name; and a command line that cannot
// be read is a usage error that writes nothing but standard error.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"

using lumeko_test::ScratchDir;

namespace {

// The answers to --help and --version are in the system's own text form,
// as any other tool's there.
#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

const std::string kUsageBegins = std::string("Usage: lumeko [OPTION]... [TAGFILE]") + kLineEnd;

// A working directory with a BBS directory below it, BBS, each with its
// own CONFIG.TAG and default tag file, so that a run shows which it read.
// The BBS directory's display paths are relative and one of them is in a
// folder of its own, TEXT.
void write_two_bbs_directories(const ScratchDir& dir) {
    lumeko_test::write_bbs_directory(dir);
    dir.write("lumeko.def", "From the working directory\r\n");
    dir.make_dir("BBS");
    dir.make_dir("BBS/TEXT");
    dir.write("BBS/CONFIG.TAG", lumeko_test::config_with(lumeko::ansi_display, "TEXT\\TAGLINE.ANS"));
    dir.write("BBS/lumeko.def", "From the BBS directory\r\n");
    dir.write("BBS/tags.def", "From the BBS directory's tags.def\r\n");
    dir.write("-x.def", "From a tag file called -x.def\r\n");
    dir.write("--help", "Help is on the way, at 2400 baud\r\n");
}

const std::vector<std::string> kWorkingListing = {"--help", "-x.def", "BBS", "CONFIG.TAG", "lumeko.def"};
const std::vector<std::string> kBbsListing = {"CONFIG.TAG", "TEXT", "lumeko.def", "tags.def"};

// Where a run put its display files: "" for the working directory, "BBS",
// or nowhere ("none").
std::string where_written(const ScratchDir& dir) {
    const bool here = dir.listing() != kWorkingListing;
    const bool bbs = dir.listing("BBS") != kBbsListing || !dir.listing("BBS/TEXT").empty();
    if (here && bbs) return "both";
    if (here) return "";
    return bbs ? "BBS" : "none";
}

TEST(CommandLine, HelpAndVersionTouchNoFile) {
    struct Case {
        std::vector<std::string> args;
        std::string out_begins;
        bool out_is_whole;  // nothing follows out_begins
    };
    const std::string version = std::string("lumeko ") + LUMEKO_VERSION + " (display files: Lumeko 1.1B)" + kLineEnd +
                                "License MIT <https://spdx.org/licenses/MIT.html>." + kLineEnd;
    const std::vector<Case> cases = {
        {{"--version"}, version, true},
        {{"--help"}, kUsageBegins, false},
        {{"-h"}, kUsageBegins, false},
        {{"--help", "x"}, kUsageBegins, false},
        {{"--check", "--help"}, kUsageBegins, false},
        {{"-C", "nodir", "--version"}, version, true},
        {{"--version", "--help"}, version, true},
        {{"--bogus", "-h"}, kUsageBegins, false},
#ifdef _WIN32
        {{"/?"}, kUsageBegins, false},
#endif
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_two_bbs_directories(dir);
        const auto result = lumeko_test::run_lumeko(dir, c.args);
        const std::string context = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(result.status, 0) << context;
        EXPECT_EQ(c.out_is_whole ? result.out : result.out.substr(0, c.out_begins.size()), c.out_begins)
            << context << " printed:\n"
            << result.out;
        EXPECT_EQ(result.err, "") << context;
#ifndef _WIN32
        EXPECT_EQ(result.out.find('\r'), std::string::npos) << context << ": Linux line ends";
#endif
        EXPECT_EQ(where_written(dir), "none") << context;
    }
}

// A complete run: which directory it read and wrote, and which tagline.
TEST(CommandLine, TheBbsDirectoryAndTheTagFile) {
    struct Case {
        std::vector<std::string> args;
        std::string written;  // where_written
        std::string tagline;
    };
    const std::vector<Case> cases = {
        {{}, "", "From the working directory"},
        {{"-C", "BBS"}, "BBS", "From the BBS directory"},
        {{"--directory", "BBS"}, "BBS", "From the BBS directory"},
        {{"--directory=BBS"}, "BBS", "From the BBS directory"},
        {{"-C", "BBS", "tags.def"}, "BBS", "From the BBS directory's tags.def"},
        {{"-C", "@DIR@/BBS", "tags.def"}, "BBS", "From the BBS directory's tags.def"},
        {{"-C", "."}, "", "From the working directory"},
        {{"--", "-x.def"}, "", "From a tag file called -x.def"},
        {{"./-x.def"}, "", "From a tag file called -x.def"},
        {{"./--help"}, "", "Help is on the way, at 2400 baud"},
        {{"-C", "BBS", "--", "../-x.def"}, "BBS", "From a tag file called -x.def"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_two_bbs_directories(dir);
        std::vector<std::string> args = c.args;
        for (std::string& arg : args)
            if (arg.compare(0, 5, "@DIR@") == 0) arg = dir.path() + arg.substr(5);
        std::string context;
        for (const std::string& arg : args) context += "[" + arg + "]";
        const auto result = lumeko_test::run_lumeko(dir, args);
        ASSERT_EQ(result.status, 0) << context << ": " << result.out << result.err;
        EXPECT_EQ(lumeko_test::choice_shown(result.out).tagline, c.tagline) << context;
        EXPECT_EQ(where_written(dir), c.written) << context;
        if (c.written == "BBS") {
            EXPECT_EQ(dir.listing("BBS/TEXT"), std::vector<std::string>{"TAGLINE.ANS"}) << context;
            EXPECT_NE(dir.read("BBS/TAGLINE.ASC").find(c.tagline), std::string::npos) << context;
        }
    }
}

// What no run can use: a usage error when the command line cannot be read,
// the error trap's exit status when it names what is not there. Either
// way nothing is shown or written but the line on standard error.
TEST(CommandLine, WhatCannotBeRunWritesOnlyStandardError) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_begins;
    };
    const std::string usage = kUsageBegins;
    const std::vector<Case> cases = {
        {{"-x.def"}, 2, "lumeko: -x.def: unknown option" + lumeko_test::kErrorLineEnd + usage},
        {{"--HELP"}, 2, "lumeko: --HELP: unknown option" + lumeko_test::kErrorLineEnd + usage},
        {{"--check", "--check"}, 2, "lumeko: --check: given twice" + lumeko_test::kErrorLineEnd + usage},
        {{"-C", "BBS", "--directory=BBS"},
         2,
         "lumeko: --directory=BBS: given twice" + lumeko_test::kErrorLineEnd + usage},
        {{"-C"}, 2, "lumeko: -C: needs a directory" + lumeko_test::kErrorLineEnd + usage},
        {{"--check", "--directory"}, 2, "lumeko: --directory: needs a directory" + lumeko_test::kErrorLineEnd + usage},
        {{"-C", "nodir"}, 1, "lumeko: nodir: "},
        {{"-C", "nodir", "--check"}, 1, "lumeko: nodir: "},
        {{"-C", "lumeko.def"}, 1, "lumeko: lumeko.def: "},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_two_bbs_directories(dir);
        std::string context;
        for (const std::string& arg : c.args) context += "[" + arg + "]";
        const auto result = lumeko_test::run_lumeko(dir, c.args);
        EXPECT_EQ(result.status, c.status) << context;
        EXPECT_EQ(result.out, "") << context << ": no banner, no screen cleared";
        EXPECT_EQ(result.err.substr(0, c.err_begins.size()), c.err_begins) << context << ": " << result.err;
        if (c.status == 1) {
            EXPECT_EQ(result.err.find(lumeko_test::kErrorLineEnd),
                      result.err.size() - lumeko_test::kErrorLineEnd.size())
                << context << ": one line";
        }
        EXPECT_EQ(where_written(dir), "none") << context;
    }
}

// After the tag file nothing is an option: the words are its name, and no
// file of that name is there (the error trap, naming it as typed).
TEST(CommandLine, AnOptionAfterTheTagFileIsPartOfItsName) {
    struct Case {
        std::vector<std::string> args;
        std::string named;  // the tag file, as standard error names it
    };
    const std::vector<Case> cases = {
        {{"x", "--version"}, "x --version"},
        {{"lumeko.def", "--check"}, "lumeko.def --check"},
        {{"lumeko.def", "-C", "BBS"}, "lumeko.def -C BBS"},
#ifdef _WIN32
        // An argument with a blank comes in quotes, which keep it whole.
        {{" --version"}, " --version"},
#else
        {{" --version"}, "--version"},
#endif
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_two_bbs_directories(dir);
        const auto result = lumeko_test::run_lumeko(dir, c.args);
        EXPECT_EQ(result.status, 1) << c.named;
        EXPECT_NE(result.out.find(lumeko_test::kErrorLines), std::string::npos) << c.named;
        // The line goes on to say which directory was searched.
        EXPECT_EQ(result.err.rfind("lumeko: " + c.named + ": " + lumeko_test::kNoSuchFile + " (looked in ", 0), 0u)
            << result.err;
        EXPECT_EQ(where_written(dir), "none") << c.named;
    }
}

// --check reads and reports; whatever it finds, it writes no display file,
// in the BBS directory -C names or in the working one.
TEST(CommandLine, CheckWritesNoDisplayFile) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--check"}, {"--check", "lumeko.def"}, {"-C", "BBS", "--check"}, {"--check", "--directory=BBS"}}) {
        ScratchDir dir;
        write_two_bbs_directories(dir);
        const auto result = lumeko_test::run_lumeko(dir, args);
        EXPECT_EQ(result.out.find("Lumeko For RemoteAccess"), std::string::npos) << args[0] << ": no run's banner";
        EXPECT_EQ(where_written(dir), "none") << args[0];
    }
}

}  // namespace
