// SPDX-License-Identifier: MIT
// The options before the tag file, from the arguments a shell split and
// from a command line handed over whole: what each asks for, the
// directory, the fault of a usage error, and the tail left for the tag
// file, nothing of it reordered.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/command_options.h"

namespace {

using lumeko::CommandOptions;
using lumeko::CommandRequest;

const char* name_of(CommandRequest request) {
    switch (request) {
    case CommandRequest::run: return "run";
    case CommandRequest::check: return "check";
    case CommandRequest::help: return "help";
    case CommandRequest::version: return "version";
    case CommandRequest::usage_error: return "usage_error";
    }
    return "?";
}

// What a case expects; the fault only for a usage error.
struct Read {
    CommandRequest request;
    std::string directory;
    std::string typed;  // the tag file as typed
    std::string fault_word = "";
    std::string fault = "";
};

std::string described(const CommandOptions& o) {
    return std::string(name_of(o.request)) + " dir[" + o.directory + "] tail[" + o.tag_file_typed + "] fault[" +
           o.fault_word + ": " + o.fault + "]";
}

void expect_read(const CommandOptions& got, const Read& want, const std::string& context) {
    EXPECT_EQ(got.request, want.request) << context << ": " << described(got);
    EXPECT_EQ(got.directory, want.directory) << context;
    EXPECT_EQ(got.tag_file_typed, want.typed) << context;
    EXPECT_EQ(got.fault_word, want.fault_word) << context;
    EXPECT_EQ(got.fault, want.fault) << context;
    std::string capitals = want.typed;
    for (char& c : capitals)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(got.tag_file_path, capitals) << context;
}

constexpr CommandRequest run = CommandRequest::run;
constexpr CommandRequest check = CommandRequest::check;
constexpr CommandRequest help = CommandRequest::help;
constexpr CommandRequest version = CommandRequest::version;
constexpr CommandRequest usage = CommandRequest::usage_error;

TEST(CommandOptions, FromTheArguments) {
    struct Case {
        std::vector<std::string> args;
        Read read;
    };
    const std::vector<Case> cases = {
        {{}, {run, "", ""}},
        {{"tags.def"}, {run, "", "tags.def"}},
        {{"my", "tags.def"}, {run, "", "my tags.def"}},
        // Each option alone.
        {{"-h"}, {help, "", ""}},
        {{"--help"}, {help, "", ""}},
        {{"--version"}, {version, "", ""}},
        {{"--check"}, {check, "", ""}},
        {{"-C", "/srv/bbs"}, {run, "/srv/bbs", ""}},
        {{"--directory", "/srv/bbs"}, {run, "/srv/bbs", ""}},
        {{"--directory=/srv/bbs"}, {run, "/srv/bbs", ""}},
        {{"-C", "BBS Files"}, {run, "BBS Files", ""}},
        // Together, and then the tag file.
        {{"--check", "-C", "/srv/bbs", "tags.def"}, {check, "/srv/bbs", "tags.def"}},
        {{"-C", "/srv/bbs", "--check", "tags.def"}, {check, "/srv/bbs", "tags.def"}},
        {{"--directory=/srv/bbs", "--check"}, {check, "/srv/bbs", ""}},
        // --help and --version win over the rest, the first given first.
        {{"--check", "--help"}, {help, "", ""}},
        {{"-C", "/srv/bbs", "--version", "tags.def"}, {version, "/srv/bbs", "tags.def"}},
        {{"--version", "--help"}, {version, "", ""}},
        {{"-h", "--version"}, {help, "", ""}},
        {{"--help", "x"}, {help, "", "x"}},
        {{"--bogus", "--help"}, {help, "", ""}},
        {{"--check", "--check", "--version"}, {version, "", ""}},
        // After the tag file an option is part of the tail.
        {{"tags.def", "--check"}, {run, "", "tags.def --check"}},
        {{"x", "--version"}, {run, "", "x --version"}},
        {{"tags.def", "-C", "/srv/bbs"}, {run, "", "tags.def -C /srv/bbs"}},
        // "--" ends the options; a lone "-" and "./-x" are names.
        {{"--", "--help"}, {run, "", "--help"}},
        {{"--check", "--", "-x.def"}, {check, "", "-x.def"}},
        {{"--"}, {run, "", ""}},
        {{"--", "--"}, {run, "", "--"}},
        {{"-"}, {run, "", "-"}},
        {{"./-x.def"}, {run, "", "./-x.def"}},
        {{"./--help"}, {run, "", "./--help"}},
        // Exactly as handed over: no leading blank, no other case.
        {{" --help"}, {run, "", "--help"}},
        {{""}, {run, "", ""}},
        {{"", "--help"}, {run, "", "--help"}},
        {{"/?"}, {run, "", "/?"}},
        // Usage errors: the first fault is kept.
        {{"--HELP"}, {usage, "", "", "--HELP", "unknown option"}},
        {{"-x.def"}, {usage, "", "", "-x.def", "unknown option"}},
        {{"-hC"}, {usage, "", "", "-hC", "unknown option"}},
        {{"--check", "--check"}, {usage, "", "", "--check", "given twice"}},
        {{"-C", "a", "--directory", "b"}, {usage, "b", "", "--directory", "given twice"}},
        {{"-C"}, {usage, "", "", "-C", "needs a directory"}},
        {{"--directory"}, {usage, "", "", "--directory", "needs a directory"}},
        {{"--directory="}, {usage, "", "", "--directory=", "needs a directory"}},
        {{"-C", ""}, {usage, "", "", "-C", "needs a directory"}},
        {{"-x", "--check", "--check"}, {usage, "", "", "-x", "unknown option"}},
        {{"--bogus", "tags.def"}, {usage, "", "tags.def", "--bogus", "unknown option"}},
        // -C takes the next word whatever it is, as getopt does.
        {{"-C", "--check"}, {run, "--check", ""}},
    };
    for (const Case& c : cases) {
        std::string context;
        for (const std::string& arg : c.args) context += "[" + arg + "]";
        expect_read(lumeko::options_from_arguments(c.args), c.read, context);
    }
}

// The same rules on a command line handed over whole, with the blanks,
// quotes and "/?" of a Windows command line; the tail after the options
// keeps the rules of the whole line (its trailing blanks, one pair of
// quotes round it).
TEST(CommandOptions, FromTheWholeCommandLine) {
    struct Case {
        std::string whole;
        Read read;
    };
    const std::vector<Case> cases = {
        {"", {run, "", ""}},
        {" tags.def", {run, "", "tags.def"}},
        {" \ttags.def", {run, "", "\ttags.def"}},  // as today: only spaces go before a name
        {" /?", {help, "", ""}},
        {" /? tags.def", {help, "", "tags.def"}},
        {" -h", {help, "", ""}},
        {" --version ", {version, "", ""}},
        {" --check", {check, "", ""}},
        {" --check\ttags.def", {check, "", "tags.def"}},
        {"  --check   tags.def  ", {check, "", "tags.def"}},
        {" -C C:\\BBS", {run, "C:\\BBS", ""}},
        {" -C \"C:\\BBS Files\"", {run, "C:\\BBS Files", ""}},
        {" -C \"C:\\BBS Files\" tags.def", {run, "C:\\BBS Files", "tags.def"}},
        {" -C C:\\\"BBS Files\"\\Text tags.def", {run, "C:\\BBS Files\\Text", "tags.def"}},
        {" --directory \"D:\\BBS Files\" --check", {check, "D:\\BBS Files", ""}},
        {" --directory=\"D:\\BBS Files\" \"My Tags.def\" ", {run, "D:\\BBS Files", "My Tags.def"}},
        {" -C \"C:\\BBS\\\" tags.def", {run, "C:\\BBS\\", "tags.def"}},  // no backslash escapes
        {" --check \"C:\\BBS Files\\tags.def\"", {check, "", "C:\\BBS Files\\tags.def"}},
        {" tags.def --check", {run, "", "tags.def --check"}},
        {" -- --help", {run, "", "--help"}},
        {" -- \"-x.def\"", {run, "", "-x.def"}},
        {" .\\-x.def", {run, "", ".\\-x.def"}},
        {" \"--help\"", {run, "", "--help"}},  // a quoted word is a name
        {" /?x", {run, "", "/?x"}},
        {" -C", {usage, "", "", "-C", "needs a directory"}},
        {" -C  ", {usage, "", "", "-C", "needs a directory"}},
        {" -C \"\"", {usage, "", "", "-C", "needs a directory"}},
        {" -C \"C:\\BBS Files", {usage, "C:\\BBS Files", "", "-C", "a double quote without its pair"}},
        {" /? /?", {help, "", ""}},
        {" --check --check", {usage, "", "", "--check", "given twice"}},
        {" -x", {usage, "", "", "-x", "unknown option"}},
        {" --Check", {usage, "", "", "--Check", "unknown option"}},
    };
    for (const Case& c : cases) expect_read(lumeko::options_from_command_line(c.whole), c.read, "[" + c.whole + "]");
}

}  // namespace
