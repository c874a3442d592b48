// SPDX-License-Identifier: MIT
// The DOS text-file rules that decide which lines a tag file has and which
// paths CONFIG.TAG yields.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/line_rules.h"
#include "dos/text_reader.h"
#include "platform/scratch_file.h"
#include "support/scratch.h"

using lumeko::RunFailure;
using lumeko::TextReader;
using lumeko_test::ScratchDir;

namespace {

using namespace std::string_literals;

// Writes the bytes to a file of its own and reads it back to the end, so each case also goes
// through opening and closing. The two checks after the loop run for each caller's data, whatever
// lines it holds.
std::vector<std::string> all_lines(const std::string& bytes) {
    ScratchDir dir;
    dir.write("T", bytes);
    TextReader file;
    file.open_for_reading(dir.at("T"));
    // The end is asked for before each read, so data without a line gives an empty list. After
    // "A\r\n" a single NUL still counts as something left to read: the loop goes round once more
    // and adds an empty line.
    std::vector<std::string> lines;
    while (!file.at_end_of_file()) lines.push_back(file.read_line());
    EXPECT_THROW(file.read_line(), RunFailure) << "reading past the end must fail";
    EXPECT_TRUE(file.at_end_of_file()) << "the end stays the end";
    file.close_file();
    return lines;
}

// Fields until the data runs out, or up to a field too long.
std::vector<std::string> all_fields(const std::string& bytes) {
    ScratchDir dir;
    dir.write("T", bytes);
    TextReader file;
    // Opened outside the try block: a file that cannot be opened fails the test instead of passing
    // for a file without fields.
    file.open_for_reading(dir.at("T"));
    std::vector<std::string> fields;
    // A failure ends the loop but keeps the fields read before it. An empty list can thus mean no
    // field at all or a failure on the first one.
    try {
        while (std::optional<std::string> field = file.read_field()) fields.push_back(*field);
    } catch (const RunFailure&) {
    }
    file.close_file();
    return fields;
}

struct ReadCase {
    const char* name;
    // A std::string, so that a case can hold NULs. Such a case needs the s suffix on its literal,
    // since a plain literal would be cut at its first NUL.
    std::string bytes;
    std::vector<std::string> expected;
};

TEST(TextReader, LineRules) {
    // Literals are split after a hex escape where a letter such as B or C follows: the escape
    // takes in every hex digit after it, so "\x1a" and "B" must stay apart.
    const std::vector<ReadCase> cases = {
        {"CR LF between, none at the end", "A\r\nB", {"A", "B"}},
        {"Ctrl-Z ends the data",
         "A\r\n\x1a"
         "B\r\n",
         {"A"}},
        {"Ctrl-Z inside a line",
         "AB\x1a"
         "CD\r\n",
         {"AB"}},
        {"LF alone ends a line", "A\nB\nC\n", {"A", "B", "C"}},
        {"empty file", "", {}},
        {"Ctrl-Z alone", "\x1a", {}},
        {"CR alone ends a line", "A\rB", {"A", "B"}},
        {"CR CR LF gives an empty line", "A\r\r\nB", {"A", "", "B"}},
        {"empty line in the middle", "A\r\n\r\nB\r\n", {"A", "", "B"}},
        {"LF CR is two line ends", "A\n\rB\r\n", {"A", "", "B"}},
        {"LF LF CR is three", "A\n\n\rB\r\n", {"A", "", "", "B"}},
        {"LF NUL CR: a line of a NUL between them", "A\n\0\rB"s, {"A", "", "B"}},
        {"CR NUL LF: likewise", "A\r\0\nB"s, {"A", "", "B"}},
        {"line ends of every kind mixed", "A\r\nB\rC\nD", {"A", "B", "C", "D"}},
        {"NUL is dropped from the text", "A\0B\r\n"s, {"AB"}},
        {"CR LF NUL has a last empty line", "A\r\n\0"s, {"A", ""}},
        {"LF-only with a Ctrl-Z",
         "A\nB\n\x1a"
         "C\n",
         {"A", "B"}},
        {"byte-order mark at the start is skipped",
         "\xEF\xBB\xBF"
         "A\nB",
         {"A", "B"}},
        {"byte-order mark alone is an empty file", "\xEF\xBB\xBF", {}},
        {"byte-order mark elsewhere is text",
         "A\r\n\xEF\xBB\xBF"
         "B",
         {"A",
          "\xEF\xBB\xBF"
          "B"}},
        {"two byte-order marks: the second is text", "\xEF\xBB\xBF\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
        {"other bytes stay", "\t \"x\",y \xb3\xff\x1b[0m \r\n", {"\t \"x\",y \xb3\xff\x1b[0m "}},
    };
    for (const auto& c : cases) EXPECT_EQ(all_lines(c.bytes), c.expected) << c.name;
}

TEST(TextReader, LineLengthLimit) {
    std::string longest(lumeko::kLongestText, 'x');
    // The line end does not count towards the limit: kLongestText bytes and then CR LF still pass.
    EXPECT_EQ(all_lines(longest + "\r\nB"), (std::vector<std::string>{longest, "B"}));
    EXPECT_EQ(all_lines(longest), (std::vector<std::string>{longest}));

    // Every byte as read counts, NULs too, so /dev/zero cannot hold a run.
    const std::string longest_with_nul = "\0"s + longest.substr(1);
    // kLongestText bytes are read, one of them a NUL, so the line passes and comes out one byte
    // shorter.
    EXPECT_EQ(all_lines(longest_with_nul), (std::vector<std::string>{longest.substr(1)}));
    ScratchDir dir;
    TextReader file;
    // One byte over the limit, then one NUL over it, though the text without that NUL would just
    // fit, then NULs with no line end at all.
    for (const std::string& too_long : {longest + "x\r\n", longest + "\0\r\n"s, std::string(40000, '\0')}) {
        dir.write("T", too_long);
        file.open_for_reading(dir.at("T"));
        EXPECT_THROW(file.read_line(), RunFailure);
        // The same reader and the same file name serve the next round, so the reader is closed
        // after the failed read too.
        file.close_file();
    }
}

// A separator ends a field and does not start one: "a,b\r\n" has no empty third field, while a
// line end straight after another gives an empty one. After a closing quote, spaces and one
// separator go with the field, so "\"a\"  ,b" gives a and b with nothing between.
TEST(TextReader, FieldRules) {
    const std::vector<ReadCase> cases = {
        {"outer spaces go, inner stay", "  C:\\A B\\X.ASC  \r\n", {"C:\\A B\\X.ASC"}},
        {"quoted field keeps its comma", "\"C:\\A,B\"\r\n", {"C:\\A,B"}},
        {"unquoted comma separates", "C:\\A,B\r\n", {"C:\\A", "B"}},
        {"one path per line", "A.ASC\r\nB.ANS\r\nC.RIP\r\n", {"A.ASC", "B.ANS", "C.RIP"}},
        {"comma and lines mixed", "A.ASC,B.ANS\r\nC.RIP\r\n", {"A.ASC", "B.ANS", "C.RIP"}},
        {"empty line is an empty field", "a\r\n\r\nc\r\n", {"a", "", "c"}},
        {"LF-only lines", "a\nb\nc\n", {"a", "b", "c"}},
        {"CR alone ends a field too", "a\rb\r", {"a", "b"}},
        {"LF CR: the second line end is an empty field", "a\n\rb\r\n", {"a", "", "b"}},
        {"quoted field, then an LF", "\"a,b\"  \nc\n", {"a,b", "c"}},
        {"byte-order mark skipped",
         "\xEF\xBB\xBF"
         "A.ASC\nB.ANS\nC.RIP\n",
         {"A.ASC", "B.ANS", "C.RIP"}},
        {"no line end at the end", "a,b\r\nc", {"a", "b", "c"}},
        {"leading tabs go, trailing tab stays", "\t a \t\r\n", {"a \t"}},
        {"spaces after the closing quote", "\"a\"  ,b\r\n", {"a", "b"}},
        {"byte after the closing quote starts the next field", "\"a\"x\r\n", {"a", "x"}},
        {"quoted field keeps line ends and spaces", "\" a\r\nb \"\r\n", {" a\r\nb "}},
        {"unterminated quote runs to the end", "\"open", {"open"}},
        {"Ctrl-Z inside a quoted field ends it",
         "\"ab\x1a"
         "cd\"",
         {"ab"}},
        {"Ctrl-Z ends the fields", "a\x1a,b", {"a"}},
        {"NUL dropped", "a\0b\r\n"s, {"ab"}},
        {"only spaces: no field at all", "   ", {}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(all_fields(c.bytes), c.expected) << c.name;
}

TEST(TextReader, FieldLengthLimit) {
    std::string longest(lumeko::kLongestText, 'x');
    // Leading spaces are not counted: two of them before a field of the greatest length still
    // pass.
    EXPECT_EQ(all_fields("  " + longest + "\r\n"), (std::vector<std::string>{longest}));
    // B is missing from the result because reading stops at the field that is too long.
    EXPECT_EQ(all_fields(longest + "x,B\r\n"), (std::vector<std::string>{}));
    // Dropped bytes count as read: a CONFIG.TAG of NULs fails too.
    EXPECT_EQ(all_fields(std::string(40000, '\0')), (std::vector<std::string>{}));
    // Inside quotes a NUL counts as well: the text alone would fit, the one dropped byte makes it
    // fail.
    EXPECT_EQ(all_fields("\"" + longest + "\0\""s), (std::vector<std::string>{}));
}

TEST(TextReader, RefusesDirectoriesAndMissingFiles) {
    ScratchDir dir;
    dir.make_dir("D");
    for (const std::string& path : {dir.at("D"), dir.at("missing"), dir.at("missing/x")}) {
        // A new reader for each path, so no refusal depends on the one before.
        TextReader file;
        EXPECT_THROW(file.open_for_reading(path), RunFailure) << path;
    }
}

// What a pipe brings is copied into a temporary file of the run's own and
// read back from there: the same lines as from a file of the same bytes.
TEST(TextReader, ACopyReadsAsAFileOfTheSameBytes) {
    const std::string bytes =
        "\xEF\xBB\xBF"
        "one\r\ntwo\nthree\rfour\x1a"
        "five\r\n";
    lumeko::platform::ScratchFile copy = lumeko::platform::create_scratch_file();
    // Pieces of 5 bytes cut the 29 bytes without regard to lines: the first holds the mark and
    // "on", the second starts with "e". The last is only 4 bytes, as substr stops at the end.
    for (std::size_t at = 0; at < bytes.size(); at += 5) {
        const std::string piece = bytes.substr(at, 5);
        lumeko::platform::append_to_scratch(copy, piece.data(), piece.size());
    }
    TextReader file;
    // Nothing is rewound here after the appending, yet the lines must start with "one", its mark
    // skipped.
    file.open_copy(copy.file, "the copy");
    std::vector<std::string> lines;
    while (!file.at_end_of_file()) lines.push_back(file.read_line());
    file.close_file();
    EXPECT_EQ(lines, all_lines(bytes));
    // Spelled out as well, so that a mistake shared by both ways of reading still shows.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
}

}  // namespace
