// SPDX-License-Identifier: MIT
// --help and --version: answered on standard output, touching no file, and
// only when one of them is the whole command line. Anything else is the
// tag file path, so a tag file called --help can still be used.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"

using lumeko_test::ScratchDir;

namespace {

// A BBS directory in which a real run would write its three display files.
void write_default_bbs_directory(const ScratchDir& dir) {
    lumeko_test::write_bbs_directory(dir);
    dir.write("lumeko.def", "The default tagline\r\n");
}

// The answers to --help and --version are in the system's own text form,
// as any other tool's there.
#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

const std::vector<std::string> kBbsFiles = {"CONFIG.TAG", "lumeko.def"};

TEST(CommandLine, HelpAndVersionTouchNoFile) {
    struct Case {
        std::string option;
        std::string out_begins;
        bool out_is_whole;  // nothing follows out_begins
    };
    const std::vector<Case> cases = {
        {"--version",
         std::string("lumeko ") + LUMEKO_VERSION + kLineEnd + "License MIT <https://spdx.org/licenses/MIT.html>." +
             kLineEnd,
         true},
        {"--help", std::string("Usage: lumeko [TAGFILE]") + kLineEnd, false},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_default_bbs_directory(dir);
        auto result = lumeko_test::run_lumeko(dir, {c.option});
        EXPECT_EQ(result.status, 0) << c.option;
        EXPECT_EQ(c.out_is_whole ? result.out : result.out.substr(0, c.out_begins.size()), c.out_begins)
            << c.option << " printed:\n"
            << result.out;
#ifndef _WIN32
        EXPECT_EQ(result.out.find('\r'), std::string::npos) << c.option << ": Linux line ends";
#endif
        EXPECT_EQ(dir.listing(), kBbsFiles) << c.option;
    }
}

// Not alone, or not spelt exactly: the arguments are the command tail, and
// the run looks for a tag file of that name (none here, so the error trap).
TEST(CommandLine, AnythingElseIsTheTagFilePath) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help", "x"}, {"x", "--version"}, {" --help"}, {"--HELP"}}) {
        ScratchDir dir;
        write_default_bbs_directory(dir);
        auto result = lumeko_test::run_lumeko(dir, args);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_NE(result.out.find("Exist! :------)\r\n"), std::string::npos) << args[0];
        EXPECT_EQ(result.out.find("Usage"), std::string::npos) << args[0];
    }
}

TEST(CommandLine, TagFileCalledHelpIsReachable) {
    ScratchDir dir;
    write_default_bbs_directory(dir);
    dir.write("--help", "Help is on the way, at 2400 baud\r\n");
    auto result = lumeko_test::run_lumeko(dir, {"./--help"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(dir.read(lumeko_test::kDisplayNames[lumeko::ascii_display]).find("Help is on the way, at 2400 baud"),
              std::string::npos);
}

}  // namespace
