// SPDX-License-Identifier: MIT
// Choosing the tagline: the counting and fetch passes against the line
// rules (the taglines are the lines with text), the fetch's shortcut
// through remembered line ends (and its refusal when the file is no longer
// the one counted), the console lines of the phase byte for byte, and whole
// runs of the built program. A tag file
// changed between the passes is in posix/test_tag_file_changes.cpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/console.h"
#include "dos/line_rules.h"
#include "dos/tag_file_passes.h"
#include "dos/text_reader.h"
#include "phases/random_generator.h"
#include "phases/run_state.h"
#include "phases/tag_selection.h"
#include "support/bbs_directory.h"
#include "support/scratch.h"
#include "support/tag_file_reading.h"

namespace {

using namespace std::string_literals;
using lumeko::RunFailure;
using lumeko::TagFilePasses;
using lumeko::TextReader;
using lumeko::TimeOfDay;
using lumeko_test::count_taglines_of;
using lumeko_test::read_all_lines;
using lumeko_test::ScratchDir;

// The taglines the fetch pass gets: every number in turn, each read on its
// own from a fresh opening, the shortcut allowed.
std::vector<std::string> fetch_each_tagline(TagFilePasses& passes, TextReader& file, const std::string& path,
                                            std::uint64_t count) {
    std::vector<std::string> lines;
    for (std::uint64_t n = 1; n <= count; ++n) {
        file.open_for_reading(path);
        const std::string text = passes.fetch_tagline(file, n);
        file.close_file();
        lines.push_back(text);
    }
    return lines;
}

struct LinesCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;  // as read_line gives them, empty ones too
};

std::vector<std::string> with_text(const std::vector<std::string>& lines) {
    std::vector<std::string> taglines;
    for (const std::string& line : lines)
        if (!line.empty()) taglines.push_back(line);
    return taglines;
}

// Lines whose CR is the last byte of the first `refill` bytes and whose LF
// is the first byte after them, where the reader's buffer (128 KiB) or a
// pipe's (64 KiB) is refilled: the CR LF ends one line, not two.
LinesCase cr_lf_across(std::size_t refill) {
    LinesCase c{"CR at byte " + std::to_string(refill - 1) + ", LF at " + std::to_string(refill), "", {}};
    while (c.bytes.size() + 2000 < refill) {
        c.lines.push_back(std::string(998, 'x'));
        c.bytes += c.lines.back() + "\r\n";
    }
    c.lines.push_back(std::string(refill - 1 - c.bytes.size(), 'y'));
    c.bytes += c.lines.back() + "\r\n";
    c.lines.push_back("after");
    c.bytes += "after\r\n";
    return c;
}

TEST(TagFilePasses, FollowTheLineRules) {
    using Case = LinesCase;
    const std::string longest(lumeko::kLongestText, 'x');
    const std::vector<Case> cases = {
        {"CR LF", "A\r\nB\r\n", {"A", "B"}},
        {"CR alone", "A\rB\r", {"A", "B"}},
        {"LF alone", "A\nB\n", {"A", "B"}},
        {"LF CR: two line ends", "A\n\rB\r\nC", {"A", "", "B", "C"}},
        {"every kind mixed", "A\r\nB\rC\nD\r\n", {"A", "B", "C", "D"}},
        {"NUL dropped; LF NUL CR ends two lines", "A\0B\n\0\rC\r\n"s, {"AB", "", "C"}},
        {"byte-order mark skipped",
         "\xEF\xBB\xBF"
         "A\nB",
         {"A", "B"}},
        {"CR LF NUL: a last, empty line", "A\r\n\0"s, {"A", ""}},
        {"nothing after a Ctrl-Z",
         "A\r\nB\x1a"
         "C\r\nD\r\n",
         {"A", "B"}},
        {"Ctrl-Z first",
         "\x1a"
         "A\r\n",
         {}},
        {"last line without line end", "A\r\nB", {"A", "B"}},
        {"empty line in the middle", "A\r\n\r\nC\r\n", {"A", "", "C"}},
        {"empty lines first, in a run and last", "\r\n\nA\r\r\n\n\rB\r\n\r\n", {"", "", "A", "", "", "", "B", ""}},
        {"a line of NULs", "A\r\n\0\0\r\nB"s, {"A", "", "B"}},
        {"empty lines only", "\r\n\r\n\n\r\0"s, {"", "", "", "", ""}},
        {"a line of spaces is a tagline", "\r\n  \r\n", {"", "  "}},
        {"a line at the length limit", "A\r\n" + longest + "\r\nB", {"A", longest, "B"}},
        {"empty file", "", {}},
        cr_lf_across(64 * 1024),
        cr_lf_across(128 * 1024),
        cr_lf_across(256 * 1024),
    };
    ScratchDir dir;
    const std::string path = dir.at("TAGS.TXT");
    TextReader file;
    TagFilePasses passes;
    for (const Case& c : cases) {
        dir.write("TAGS.TXT", c.bytes);
        ASSERT_EQ(read_all_lines(file, path), c.lines) << c.name << ": the fixture against read_line";
        const std::vector<std::string> taglines = with_text(c.lines);
        EXPECT_EQ(count_taglines_of(passes, file, path), taglines.size()) << c.name;
        EXPECT_EQ(fetch_each_tagline(passes, file, path, taglines.size()), taglines) << c.name;
        // One tagline more than counted reads past the end of the data.
        EXPECT_THROW(fetch_each_tagline(passes, file, path, taglines.size() + 1), RunFailure) << c.name;
        file.close_file();
    }
}

// Through the remembered line ends and, from passes that never counted,
// line by line from the top.
TEST(TagFilePasses, AMarkBeforeAShortLine) {
    ScratchDir dir;
    const std::string path = dir.at("TAGS.TXT");
    TextReader file;
    for (const lumeko_test::MarkedTagFile& c : lumeko_test::marked_files_with_short_lines()) {
        dir.write("TAGS.TXT", c.bytes);
        TagFilePasses counted, uncounted;
        ASSERT_EQ(count_taglines_of(counted, file, path), c.taglines.size()) << c.name;
        EXPECT_EQ(fetch_each_tagline(counted, file, path, c.taglines.size()), c.taglines)
            << c.name << ", line ends remembered";
        EXPECT_EQ(fetch_each_tagline(uncounted, file, path, c.taglines.size()), c.taglines)
            << c.name << ", from the top";
    }
}

TEST(TagFilePasses, CountingFailsOnALineTooLong) {
    ScratchDir dir;
    dir.write("TAGS.TXT", "A\r\n" + std::string(lumeko::kLongestText + 1, 'x') + "\r\nB\r\n");
    TextReader file;
    TagFilePasses passes;
    file.open_for_reading(dir.at("TAGS.TXT"));
    EXPECT_THROW(passes.count_taglines(file), RunFailure);
}

// Both shortcuts work only on a file just opened: counting from the middle
// would give the count and the line ends of the rest.
TEST(TagFilePasses, ShortcutsOnlyRightAfterOpening) {
    ScratchDir dir;
    std::string bytes;
    for (int n = 0; n < 50'000; ++n) bytes += "line " + std::to_string(n) + "\r\n";
    dir.write("TAGS.TXT", bytes);
    const std::string path = dir.at("TAGS.TXT");
    TextReader file;
    TagFilePasses passes;
    file.open_for_reading(path);
    file.read_line();
    EXPECT_THROW(passes.count_taglines(file), RunFailure);
    file.close_file();

    ASSERT_EQ(count_taglines_of(passes, file, path), 50'000u);
    file.open_for_reading(path);
    for (int n = 0; n < 20'000; ++n) file.read_line();  // past the first block
    EXPECT_EQ(passes.skip_counted_taglines(file, 40'000), 0u);
    EXPECT_EQ(file.read_line(), "line 20000");
    file.close_file();
}

// A large file with a little of everything: the fetch through remembered
// line ends gets exactly the line read_line gets from the top.
TEST(TagFilePasses, FetchFromRememberedLineEndsMatchesReadingFromTheTop) {
    std::string bytes;
    for (int n = 0; n < 300'000; ++n) {
        bytes += "tag " + std::to_string(n);
        if (n % 1009 == 0) bytes += "\n\r unix\n";  // lone LFs and a lone CR among the CR LFs
        if (n % 2003 == 0) bytes += "\0"s;
        bytes += n % 17 == 0 ? "\r" : "\r\n";
    }
    ScratchDir dir;
    dir.write("BIG.TXT", bytes);
    const std::string path = dir.at("BIG.TXT");
    TextReader file;
    TagFilePasses passes;
    const std::vector<std::string> taglines = with_text(read_all_lines(file, path));
    ASSERT_EQ(count_taglines_of(passes, file, path), taglines.size());
    for (std::uint64_t n : {1u, 2u, 4095u, 4096u, 4097u, 8192u, 150'001u, 299'999u, 300'000u, 300'298u}) {
        file.open_for_reading(path);
        const std::uint64_t skipped = passes.skip_counted_taglines(file, n - 1);
        EXPECT_LE(skipped, n - 1);
        if (n > 20'000) {
            EXPECT_GT(skipped, 0u) << "tagline " << n << " read from the top";
        }
        std::string text;
        for (std::uint64_t passed = skipped; passed < n;) {
            text = file.read_line();
            if (!text.empty()) ++passed;
        }
        file.close_file();
        EXPECT_EQ(text, taglines[static_cast<std::size_t>(n - 1)]) << "tagline " << n;
    }
}

// Runs of empty lines (short ones, and more than a 4 KiB stretch of them)
// and lines of NULs before taglines of a file large enough that the
// remembered line ends fall among them, with each kind of line end: the
// tagline after each run is the same fetched through the remembered line
// ends as read from the top without them.
TEST(TagFilePasses, TaglineAfterARunOfEmptyLinesWithAndWithoutRememberedLineEnds) {
    for (const std::string& line_end : {"\r\n"s, "\r"s, "\n"s}) {
        std::string bytes;
        std::vector<std::string> taglines;
        std::vector<std::uint64_t> after_a_run;
        for (std::uint64_t n = 1; n <= 20'000; ++n) {
            std::size_t empty = n % 7 == 1 ? 1 + n / 7 % 4 : 0;
            if (n % 3001 == 1) empty = 4100;
            for (std::size_t i = 0; i < empty; ++i) bytes += (i == 1 ? "\0\0"s : ""s) + line_end;
            if (empty > 0) after_a_run.push_back(n);
            taglines.push_back("tag " + std::to_string(n));
            bytes += taglines.back() + line_end;
        }
        ScratchDir dir;
        dir.write("RUNS.TXT", bytes);
        const std::string path = dir.at("RUNS.TXT");
        TextReader file;
        TagFilePasses counted;
        ASSERT_EQ(with_text(read_all_lines(file, path)), taglines) << "the fixture against read_line";
        ASSERT_EQ(count_taglines_of(counted, file, path), taglines.size());
        for (std::size_t i = 0; i < after_a_run.size(); ++i) {
            const std::uint64_t n = after_a_run[i];
            const std::string& tagline = taglines[static_cast<std::size_t>(n - 1)];
            file.open_for_reading(path);
            EXPECT_EQ(counted.fetch_tagline(file, n), tagline) << "tagline " << n;
            file.close_file();
            if (i % 50 == 0) {
                TagFilePasses uncounted;  // remembers no line end: reads from the top
                file.open_for_reading(path);
                EXPECT_EQ(uncounted.skip_counted_taglines(file, n - 1), 0u);
                EXPECT_EQ(uncounted.fetch_tagline(file, n), tagline) << "tagline " << n << " from the top";
                file.close_file();
            }
        }
        // The fetches above went through the remembered line ends.
        file.open_for_reading(path);
        EXPECT_GT(counted.skip_counted_taglines(file, 18'000), 17'000u);
        file.close_file();
    }
}

// A tag file edited, replaced or appended to after the count: the fetch
// starts at the top again, and gets the line that is there now.
// ---- the selection phase, with the draw fixed by the time of day ------

struct Chosen {
    std::string console;
    lumeko::RunState state;
    bool failed = false;
};

Chosen choose_at(const std::string& tag_bytes, const TimeOfDay& time) {
    ScratchDir dir;
    dir.write("TAGS.TXT", tag_bytes);
    Chosen chosen;
    chosen.state.TagFilePath = dir.at("TAGS.TXT");
    lumeko_test::CapturedConsole captured(dir);
    {
        lumeko::Console console(captured.handle(), captured.handle(), false);
        TextReader file;
        lumeko::DisplaySet display;
        lumeko::RandomGenerator random;
        random.seed_random(time);
        try {
            lumeko::choose_tagline(chosen.state, file, display, console, random);
        } catch (const RunFailure&) {
            chosen.failed = true;
        }
    }
    chosen.console = captured.bytes();
    return chosen;
}

std::string selection_lines(std::uint64_t count, std::uint64_t number) {
    return "Choosing Random Tag From " + std::to_string(count) + " Possible Taglines\r\n" + "Selected Tag Number " +
           std::to_string(number) + " \r\n" + "Please Wait.....Fetching Selected Tagline\r\n";
}

// The first draws at these times, worked out in test_random_generator.cpp:
// noon 0x8CEFC3, midnight 0xC39EC3, 00:00:00.49 0xEFBCC3.
const TimeOfDay kNoon{12, 0, 0, 0};
const TimeOfDay kMidnight{0, 0, 0, 0};
const TimeOfDay kHalfPastMidnight{0, 0, 0, 49};

TEST(ChooseTagline, ShowsCountNumberAndTaglineByteForByte) {
    struct Case {
        const char* name;
        std::string tag_file;
        TimeOfDay time;
        std::uint64_t count;
        std::uint64_t number;  // floor(S x count / 2^24) + 1
        std::string tagline;
    };
    const std::string five = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
    const std::vector<Case> cases = {
        {"five lines at noon", five, kNoon, 5, 3, "three"},
        {"five lines at midnight", five, kMidnight, 5, 4, "four"},
        {"a last line without line end", "one\r\ntwo\r\nthree\r\nfour\r\nfive", kHalfPastMidnight, 5, 5, "five"},
        {"an empty line in the middle", "one\r\ntwo\r\n\r\nfour\r\nfive\r\n", kNoon, 4, 3, "four"},
        {"empty lines first and last", "\r\n\r\none\r\ntwo\r\nthree\r\n\r\n", kNoon, 3, 2, "two"},
        {"several empty lines in a row, LF ended", "one\n\n\n\ntwo\n", kMidnight, 2, 2, "two"},
        {"the trailing empty line an editor leaves", five + "\r\n", kHalfPastMidnight, 5, 5, "five"},
        {"a line of NULs is empty", "one\r\n\0\0\r\ntwo\r\n"s, kNoon, 2, 2, "two"},
        {"a line of spaces is a tagline", "one\r\n   \r\n", kMidnight, 2, 2, "   "},
        {"one line, any time", "Only this one\r\n", kHalfPastMidnight, 1, 1, "Only this one"},
        {"nothing after a Ctrl-Z counts",
         "one\r\ntwo\x1a"
         "three\r\nfour\r\n",
         kNoon, 2, 2, "two"},
        {"NULs left out", "o\0n\0e\r\n"s, kNoon, 1, 1, "one"},
        {"a thousand lines",
         [] {
             std::string s;
             for (int n = 1; n <= 1000; ++n) s += "Tagline " + std::to_string(n) + "\r\n";
             return s;
         }(),
         kNoon, 1000, 551, "Tagline 551"},
    };
    for (const Case& c : cases) {
        const Chosen chosen = choose_at(c.tag_file, c.time);
        ASSERT_FALSE(chosen.failed) << c.name;
        EXPECT_EQ(chosen.state.TagCount, c.count) << c.name;
        EXPECT_EQ(chosen.state.SelectedNumber, c.number) << c.name;
        EXPECT_EQ(chosen.state.Tagline, c.tagline) << c.name;
        EXPECT_EQ(chosen.console, selection_lines(c.count, c.number) + "Tagline Is: " + c.tagline + "\r\n") << c.name;
    }
}

TEST(ChooseTagline, LFOnlyFileHasATaglinePerLine) {
    const Chosen chosen = choose_at("one\ntwo\nthree\n", kNoon);
    ASSERT_FALSE(chosen.failed);
    EXPECT_EQ(chosen.state.TagCount, 3u);
    const std::vector<std::string> lines = {"one", "two", "three"};
    EXPECT_EQ(chosen.state.Tagline, lines[static_cast<std::size_t>(chosen.state.SelectedNumber - 1)]);
}

// "Tagline Is: " takes 12 columns; a tagline that does not fit in the
// other 68 starts on the next line.
TEST(ChooseTagline, TaglineLongerThan68BytesStartsOnTheNextLine) {
    for (std::size_t length : {68u, 69u, 79u}) {
        const std::string tagline(length, 'T');
        const Chosen chosen = choose_at(tagline + "\r\n", kNoon);
        ASSERT_FALSE(chosen.failed);
        const std::string shown = length <= 68 ? "Tagline Is: " + tagline + "\r\n"
                                               : "Tagline Is: \r\n" + tagline + "\r\n";
        EXPECT_EQ(chosen.console, selection_lines(1, 1) + shown) << length << " bytes";
    }
}

// With no tagline there is nothing to draw: the count is the last line.
TEST(ChooseTagline, NoTaglineCountsNoneAndDrawsNothing) {
    for (const std::string& empty : {""s,
                                     "\x1a"
                                     "after the end\r\n"s,
                                     "\r\n\r\n"s, "\n\n\n"s, "\r\r"s, "\0\r\n\0"s,
                                     "\n\r\n\0\x1a"
                                     "after\r\n"s}) {
        const Chosen chosen = choose_at(empty, kNoon);
        EXPECT_TRUE(chosen.failed);
        EXPECT_EQ(chosen.console, "Choosing Random Tag From 0 Possible Taglines\r\n");
        EXPECT_EQ(chosen.state.SelectedNumber, 0u);
    }
}

// ---- whole runs of the built program ----------------------------------

const std::string kBanner = "Lumeko For RemoteAccess 2.x\r\n";
using lumeko_test::kErrorLineEnd;
using lumeko_test::kErrorLines;
using lumeko_test::kNoSuchFile;

TEST(TagSelectionRun, FiveLineFileChoosesOneOfThem) {
    const std::vector<std::string> taglines = {"one", "two", "three", "four", "five"};
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("yesterday"));
    dir.write("TAGS.TXT", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
    const auto result = lumeko_test::run_lumeko(dir, {"tags.txt"});
    ASSERT_EQ(result.status, 0) << result.out;
    // The number is drawn at random; everything around it is fixed.
    const std::string before_number = kBanner + "Choosing Random Tag From 5 Possible Taglines\r\nSelected Tag Number ";
    ASSERT_EQ(result.out.substr(0, before_number.size()), before_number);
    const std::size_t number = std::stoul(result.out.substr(before_number.size(), 1));
    ASSERT_GE(number, 1u);
    ASSERT_LE(number, 5u);
    const std::string expected = kBanner + selection_lines(5, number) + "Tagline Is: " + taglines[number - 1] +
                                 "\r\nCreating ASCII....\r\n";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    EXPECT_NE(dir.read("TAGLINE.ASC").find(taglines[number - 1]), std::string::npos);
}

TEST(TagSelectionRun, OneLineFileAlwaysChoosesIt) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("yesterday"));
    dir.write("lumeko.def", "The only tagline\r\n");
    const auto result = lumeko_test::run_lumeko(dir, {});
    ASSERT_EQ(result.status, 0) << result.out;
    const std::string expected = kBanner + "No TagFile Name Specified, Using Default LUMEKO.DEF\r\n" +
                                 selection_lines(1, 1) + "Tagline Is: The only tagline\r\nCreating ASCII....\r\n";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
}

TEST(TagSelectionRun, EmptyOrMissingTagFileIsTheErrorTrapAndTouchesNoDisplayFile) {
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        std::string after_banner;
        std::string err;
    };
    const std::string none = "Choosing Random Tag From 0 Possible Taglines\r\n" + kErrorLines;
    const std::vector<Case> cases = {
        {"empty", true, "", none, "lumeko: Tags.txt: no taglines" + kErrorLineEnd},
        {"empty lines only", true, "\r\n\r\n\0\r\n\n"s, none, "lumeko: Tags.txt: no taglines" + kErrorLineEnd},
        // Where it was looked for too: a run from cron may be in a
        // directory the sysop did not mean.
        {"missing", false, "", kErrorLines, "lumeko: Tags.txt: " + kNoSuchFile + " (looked in {dir})" + kErrorLineEnd},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string err = lumeko_test::with_directory(c.err, dir);
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("yesterday"));
        if (c.present) dir.write("TAGS.TXT", c.bytes);
        const auto result = lumeko_test::run_lumeko(dir, {"Tags.txt"});
        EXPECT_EQ(result.out, kBanner + c.after_banner) << c.name;
        EXPECT_EQ(result.err, err) << c.name << ": named as typed";
        EXPECT_EQ(result.status, 1) << c.name;
        for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "yesterday") << c.name;
        EXPECT_EQ(dir.listing().size(), lumeko_test::kFilesAfterARun - (c.present ? 0 : 1))
            << c.name << ": a stray file was left";
    }
}

// What standard error says of a tag file: nothing for any kind of line end
// or a byte-order mark; a line too long is found by its number.
TEST(TagSelectionRun, StandardErrorSaysWhatIsWrongWithTheTagFile) {
    struct Case {
        const char* name;
        std::string config;
        std::string tags;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"DOS line ends", lumeko_test::kConfigTag, "one\r\ntwo\r\n", 0, ""},
        {"Unix line ends", lumeko_test::kConfigTag, "one\ntwo\n", 0, ""},
        {"one line without a line end", lumeko_test::kConfigTag, "one", 0, ""},
        {"a line too long", lumeko_test::kConfigTag, "one\r\ntwo\r\n" + std::string(40000, 'x'), 1,
         "lumeko: tags.txt: line 3 is 32767 bytes or longer" + kErrorLineEnd},
        {"a line too long, LF ended", lumeko_test::kConfigTag, "one\ntwo\n" + std::string(40000, 'x') + "\n", 1,
         "lumeko: tags.txt: line 3 is 32767 bytes or longer" + kErrorLineEnd},
        {"a byte-order mark before CONFIG.TAG's first path", "\xEF\xBB\xBF" + lumeko_test::kConfigTag, "one\r\n", 0,
         ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, {}, c.config);
        dir.write("tags.txt", c.tags);
        const auto result = lumeko_test::run_lumeko(dir, {"tags.txt"});
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
}

// Tag files as editors on every system save them, through the built
// program: the count, the drawn line, and display files byte for byte those
// of a DOS file that holds just that line.
TEST(TagSelectionRun, EveryShapeOfTagFile) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::string past_32k;
    std::vector<std::string> past_32k_lines;
    for (int i = 0; i < 2000; ++i) {
        past_32k_lines.push_back("Tagline number " + std::to_string(i) + " of a vim user");
        past_32k += past_32k_lines.back() + "\n";
    }
    ASSERT_GT(past_32k.size(), 32u * 1024);
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {"LF only", "one\ntwo\nthree\n", {"one", "two", "three"}},
        {"LF only, 2,000 lines past 32 KiB", past_32k, past_32k_lines},
        {"LF only, then a Ctrl-Z",
         "one\ntwo\n\x1a"
         "three\n",
         {"one", "two"}},
        {"CR LF, CR and LF mixed", "one\r\ntwo\rthree\nfour", {"one", "two", "three", "four"}},
        {"LF CR", "one\n\rtwo\n\r", {"one", "two"}},
        {"LF NUL CR", "one\n\0\rtwo"s, {"one", "two"}},
        {"empty lines between groups and at the end", "one\n\ntwo\r\nthree\r\n\r\n\n", {"one", "two", "three"}},
        {"CR only", "one\rtwo\rthree\r", {"one", "two", "three"}},
        {"byte-order mark, CR LF", bom + "one\r\ntwo\r\n", {"one", "two"}},
        {"byte-order mark, LF", bom + "one\ntwo\n", {"one", "two"}},
        {"byte-order mark alone", bom, {}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old"));
        dir.write(lumeko_test::kTagFile, c.bytes);
        const auto result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
        const lumeko_test::ShownChoice chosen = lumeko_test::choice_shown(result.out);
        EXPECT_EQ(chosen.count, std::to_string(c.lines.size())) << c.name;
        if (c.lines.empty()) {
            EXPECT_EQ(result.status, 1) << c.name;
            for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "old") << c.name;
            continue;
        }
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, "") << c.name;
        ASSERT_NE(std::find(c.lines.begin(), c.lines.end(), chosen.tagline), c.lines.end())
            << c.name << ": " << chosen.tagline;
        const lumeko_test::CompleteRun dos = lumeko_test::complete_run(chosen.tagline + "\r\n");
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
            EXPECT_EQ(dir.read(lumeko_test::kDisplayNames[i]), dos.files[i]) << c.name << ": " << i;
    }
}

// CONFIG.TAG as nano or Notepad saves it names the same files as one
// made on DOS: no file named with a byte-order mark, no paths run together.
TEST(TagSelectionRun, ConfigurationFromEveryEditor) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string lf = lumeko_test::config_in("", "\n");
    // The first two on one line, the second quoted, the rest between blanks.
    std::string comma = lumeko_test::kDisplayNames[0] + ",\"" + lumeko_test::kDisplayNames[1] + "\"\n";
    for (std::size_t i = 2; i < lumeko::kDisplayFileCount; ++i) comma += "  " + lumeko_test::kDisplayNames[i] + "  \n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"LF line ends", lf},
        {"a byte-order mark", bom + lumeko_test::kConfigTag},
        {"both", bom + lf.substr(0, lf.size() - 1)},
        {"both, a comma and quotes", bom + comma},
    };
    const lumeko_test::CompleteRun dos = lumeko_test::complete_run("one\r\n");
    for (const auto& [name, config] : cases) {
        ScratchDir dir;
        lumeko_test::write_bbs_directory(dir, {}, config);
        dir.write(lumeko_test::kTagFile, "one\n");
        const auto result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_EQ(result.err, "") << name;
        EXPECT_EQ(dir.listing(), lumeko_test::listing_with({"CONFIG.TAG", lumeko_test::kTagFile})) << name;
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
            EXPECT_EQ(dir.read(lumeko_test::kDisplayNames[i]), dos.files[i]) << name << ": " << i;
    }
}

}  // namespace
