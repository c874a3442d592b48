// SPDX-License-Identifier: MIT
// The tag file check tells the same whichever way it passes the short plain
// lines: many at a time with the line counter's kernels (as `--check`
// does), or one by one, as it must when each tagline is handed out as well.
// The files mix such lines with every kind the check has a word for, across
// the reader's block edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check_run.h"
#include "dos/text_reader.h"
#include "phases/tag_file_check.h"
#include "support/mixer.h"
#include "support/scratch.h"

namespace {

using namespace std::string_literals;
using lumeko_test::Mixer;
using lumeko_test::ScratchDir;

struct Told {
    std::vector<std::pair<std::uint64_t, std::string>> findings;
    lumeko::TagFileSummary summary;
};

Told check_of(const std::string& path, bool each_tagline) {
    lumeko::TextReader file;
    file.open_for_reading(path);
    Told told;
    lumeko::TagFileCheckHooks hooks;
    hooks.finding = [&](std::uint64_t line, std::string_view text) { told.findings.emplace_back(line, text); };
    if (each_tagline) hooks.tagline = [](std::uint64_t, std::string_view, const lumeko::LaidOutTagline&) {};
    told.summary = lumeko::check_tag_file(file, lumeko::laid_out_as_written, hooks);
    file.close_file();
    return told;
}

// A line of each kind, the short plain ones most often.
std::string made_up_line(Mixer& mix) {
    static const std::string kOdd[] = {
        "",     " ",     "   ",    "\t",  "caf\xc3\xa9", "\xf0\x9f\x98\x80", "\x82\x8a", "\x7f",
        "\x01", " lead", "trail ", "\0"s, "a\0b"s,       "\xe2\x80\x94",     "~~"};
    const std::size_t pick = mix.below(40);
    if (pick == 0) return kOdd[mix.below(sizeof kOdd / sizeof kOdd[0])];
    std::string line;
    const std::size_t width = pick <= 3 ? 60 + mix.below(240) : 1 + mix.below(74);
    while (line.size() < width) line += std::string(1 + mix.below(9), 'a' + static_cast<char>(mix.below(26))) + ' ';
    line.resize(width);
    if (line.back() == ' ') line.back() = '.';
    if (pick == 4) line[mix.below(line.size())] = kOdd[4][3];  // a stray byte from 0x80 up
    return line;
}

TEST(TagFileCheck, ShortPlainLinesManyAtATimeOrOneByOneAlike) {
    Mixer mix{20270102};
    ScratchDir dir;
    const std::string path = dir.at("TAGS.DEF");
    for (int file = 0; file < 24; ++file) {
        const std::size_t size = file < 8 ? mix.below(3000) : 100000 + mix.below(300000);
        const std::string line_end = file % 3 == 0 ? "\n" : "\r\n";
        std::string data;
        while (data.size() < size) data += made_up_line(mix) + (mix.below(50) == 0 ? "\r" : line_end);
        if (file % 4 == 1) data += made_up_line(mix);  // the last line ended by the end of the file
        if (file % 8 == 5) data.insert(mix.below(data.size()), "\x1a");
        dir.write("TAGS.DEF", data);
        const Told fast = check_of(path, false);
        const Told each = check_of(path, true);
        EXPECT_EQ(fast.findings, each.findings) << "file " << file;
        EXPECT_EQ(fast.summary.taglines, each.summary.taglines) << "file " << file;
        EXPECT_EQ(fast.summary.empty_lines, each.summary.empty_lines) << "file " << file;
        EXPECT_EQ(fast.summary.wrapped, each.summary.wrapped) << "file " << file;
        EXPECT_EQ(fast.summary.cut, each.summary.cut) << "file " << file;
        EXPECT_EQ(fast.summary.with_question_mark, each.summary.with_question_mark) << "file " << file;
        EXPECT_EQ(fast.summary.run_would_fail, each.summary.run_would_fail) << "file " << file;
    }
}

}  // namespace
