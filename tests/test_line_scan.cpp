// SPDX-License-Identifier: MIT
// The line counter against the plain statement of the line rules, under
// every kernel this processor runs, on tag files made to put the awkward
// bytes everywhere: at chunk edges, at block edges, in runs, next to the
// length limit. What it counts are the taglines, the lines with text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "dos/line_rules.h"
#include "dos/line_scan.h"
#include "platform/system.h"
#include "support/line_reference.h"
#include "support/mixer.h"

namespace {

using namespace std::string_literals;
using lumeko::kLongestText;
using lumeko::LineCounter;
using lumeko::LineEndTable;
using lumeko::ScanKernel;
using lumeko_reference::reference_lines;
using lumeko_reference::ReferenceLines;
using lumeko_test::Mixer;

struct Counted {
    std::uint64_t count = 0;
    bool too_long = false;
    std::string failure;  // what the counter said of the line too long
};

// Hands the data to the counter in blocks of the given sizes (the last one
// repeated), each in a buffer of exactly its size so a read past a block's
// end shows under AddressSanitizer.
Counted count_in_blocks(const std::string& data, const std::vector<std::size_t>& sizes, LineEndTable& table,
                        ScanKernel kernel) {
    Counted counted;
    LineCounter counter(table, kernel);
    try {
        std::size_t pos = 0;
        for (std::size_t i = 0; pos < data.size(); ++i) {
            const std::size_t size = std::min(sizes[std::min(i, sizes.size() - 1)], data.size() - pos);
            const std::vector<char> block(data.begin() + static_cast<std::ptrdiff_t>(pos),
                                          data.begin() + static_cast<std::ptrdiff_t>(pos + size));
            pos += size;
            if (!counter.scan(block.data(), block.size())) break;
        }
    } catch (const lumeko::RunFailure& failure) {
        counted.too_long = true;
        counted.failure = failure.what();
    }
    counted.count = counter.taglines();
    return counted;
}

// Every line end the table gives for tagline `probe` is a real one, with
// the taglines before it told right, and the nearest it could keep.
void expect_table_agrees(const LineEndTable& table, const ReferenceLines& expected, std::uint64_t probe) {
    const lumeko::LineEnd* end = table.last_at_or_before(probe);
    const std::uint64_t ended = expected.taglines_ended.empty() ? 0 : expected.taglines_ended.back();
    // Entries are N taglines apart, N at most 2 x taglines / capacity once
    // the table has filled; each may be taken a 4 KiB stretch of line ends
    // late, and halving the table joins two gaps.
    const std::uint64_t widest_gap = 2 * (2 * ended / LineEndTable::kCapacity + 4096) + 1;
    if (end == nullptr) {
        EXPECT_LT(std::min(probe, ended), widest_gap) << "probe " << probe;
        return;
    }
    ASSERT_GE(end->taglines, 1u);
    ASSERT_LE(end->taglines, std::min(probe, ended)) << "probe " << probe;
    const auto& offsets = expected.end_offsets;
    const auto at = std::lower_bound(offsets.begin(), offsets.end(), end->end_offset);
    ASSERT_TRUE(at != offsets.end() && *at == end->end_offset) << "probe " << probe << ": no line ends there";
    EXPECT_EQ(end->taglines, expected.taglines_ended[static_cast<std::size_t>(at - offsets.begin())])
        << "probe " << probe;
    EXPECT_LT(std::min(probe, ended) - end->taglines, widest_gap) << "probe " << probe;
}

// A tag file mostly of ordinary taglines, CR LF or LF ended, with the bytes
// that matter dropped in at a rate of one in `rarity` pieces.
std::string make_tag_file(Mixer& mix, std::size_t target_size, std::size_t rarity) {
    static const std::string kOdd[] = {"\r"s, "\n"s,     "\n\r"s,   "\r\r\n"s, "\n\n\r\n"s,
                                       "\0"s, "\r\0\n"s, "\n\0\r"s, "\0\0"s};
    // Mostly CR LF as DOS wrote them, or mostly LF as Unix editors do.
    const char* const ordinary_end = mix.below(2) == 0 ? "\r\n" : "\n";
    std::string data;
    while (data.size() < target_size) {
        const std::size_t pick = mix.below(rarity);
        if (pick == 0) {
            data += kOdd[mix.below(sizeof kOdd / sizeof kOdd[0])];
        } else if (pick == 1 && mix.below(40) == 0) {
            // A line right at the limit, give or take a byte or a NUL.
            std::string line(kLongestText - 2 + mix.below(5), 'L');
            if (mix.below(2) == 0) line[mix.below(line.size())] = '\0';
            data += line;
            data += "\r\n";
        } else {
            data.append(mix.below(80), 'a' + static_cast<char>(mix.below(26)));
            data += mix.below(20) == 0 ? "\r" : ordinary_end;
        }
    }
    if (mix.below(8) == 0) data.insert(mix.below(data.size() + 1), 1, '\x1a');
    return data;
}

TEST(ScanKernels, PlainFirstFastestLastAndEveryOneTheProcessorHas) {
    const std::vector<ScanKernel> kernels = lumeko::available_scan_kernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), ScanKernel::plain);
    EXPECT_EQ(lumeko::best_scan_kernel(), kernels.back());
#if defined(__x86_64__)
    const auto has = [&](ScanKernel kernel) {
        return std::find(kernels.begin(), kernels.end(), kernel) != kernels.end();
    };
    EXPECT_TRUE(has(ScanKernel::sse2));
    EXPECT_EQ(has(ScanKernel::avx2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_FALSE(has(ScanKernel::neon));
#elif defined(__aarch64__)
    EXPECT_EQ(kernels, (std::vector<ScanKernel>{ScanKernel::plain, ScanKernel::neon}));
#elif defined(__arm__)
    // A 32-bit ARM processor without NEON counts with the plain loop.
    EXPECT_EQ(kernels.size(), lumeko::platform::processor_has_neon() ? 2u : 1u);
    EXPECT_EQ(kernels.back(), lumeko::platform::processor_has_neon() ? ScanKernel::neon : ScanKernel::plain);
#else
    EXPECT_EQ(kernels.size(), 1u);
#endif
}

// Every test below runs once under each kernel the processor has: the SSE2
// kernel on an AVX2 machine too, and the plain loop everywhere.
class LineCounting : public testing::TestWithParam<ScanKernel> {};
INSTANTIATE_TEST_SUITE_P(EveryKernel, LineCounting, testing::ValuesIn(lumeko::available_scan_kernels()),
                         [](const testing::TestParamInfo<ScanKernel>& kernel) {
                             return std::string(lumeko::kernel_name(kernel.param));
                         });

TEST_P(LineCounting, AgreesWithPlainReadingOnMadeUpFiles) {
    Mixer mix{20240601};
    LineEndTable table;
    const std::vector<std::vector<std::size_t>> block_sizes = {
        {128 * 1024}, {64}, {63}, {65}, {1}, {1000, 7, 64 * 3 + 1}, {131071, 1, 2},
    };
    for (int file = 0; file < 240; ++file) {
        const std::size_t rarity = file % 3 == 0 ? 4 : (file % 3 == 1 ? 60 : 100000);
        const std::size_t size = file < 20 ? mix.below(300) : mix.below(file < 200 ? 40000 : 400000);
        const std::string data = make_tag_file(mix, size, rarity);
        const ReferenceLines expected = reference_lines(data);
        for (const auto& sizes : block_sizes) {
            if (sizes.front() == 1 && data.size() > 50000) continue;  // slow, and no new case
            const Counted counted = count_in_blocks(data, sizes, table, GetParam());
            ASSERT_EQ(counted.too_long, expected.too_long) << "file " << file << ", blocks of " << sizes.front();
            if (expected.too_long) continue;
            ASSERT_EQ(counted.count, expected.tagline_count()) << "file " << file << ", blocks of " << sizes.front();
            const std::uint64_t count = expected.tagline_count();
            for (std::uint64_t probe : {std::uint64_t{0}, std::uint64_t{1}, count / 3, count - 1, count, count + 5}) {
                expect_table_agrees(table, expected, probe);
            }
        }
    }
}

std::string times(std::size_t count, const std::string& piece) {
    std::string repeated;
    for (std::size_t n = 0; n < count; ++n) repeated += piece;
    return repeated;
}

// Cases where the answer hangs on one byte at a chunk or block edge.
TEST_P(LineCounting, BytesAtChunkAndBlockEdges) {
    const std::string text63(63, 't');
    const std::string text64(64, 't');
    struct Case {
        const char* name;
        std::string data;
        std::uint64_t taglines;
    };
    const std::vector<Case> cases = {
        {"CR LF split over two chunks", text63 + "\r\nB"s, 2},
        {"LF ends one chunk, a CR starts the next: an empty line", text63 + "\n\rB\r\n"s, 2},
        {"CR ends one chunk, an LF starts the next", text63 + "\r\nB\nC\r"s, 3},
        {"LF alone at a chunk edge, then a line", text63 + "\n"s + text64, 2},
        {"LF only, a chunk's worth of empty lines", text63 + std::string(64, '\n') + text64, 2},
        {"CR LF, a chunk's worth of empty lines", text63 + times(33, "\r\n") + text64, 2},
        {"an empty line right after a chunk of text", text64 + "\r\n\r\nB"s, 2},
        {"an empty first line, ended at the chunk's first byte", "\r\n"s + text64, 1},
        {"LF NUL CR: two line ends round a NUL", text63 + "\n\0\r"s + text64, 2},
        {"CR NUL LF: likewise", text63 + "\r\0\n\r"s + text64, 2},
        {"CR LF NUL: a last line of a NUL alone", text64 + "\r\n\0"s, 1},
        {"a line of NULs to a chunk's end, an LF starts the next",
         text63 + "\n"s + std::string(64, '\0') + "\n"s + text64, 2},
        {"text and NULs to a chunk's end, an LF starts the next", text63 + "\nA"s + std::string(63, '\0') + "\n"s, 2},
        {"Ctrl-Z inside an ordinary chunk", text64 + "\r\nA\x1a\r\nB\r\nC\r\n"s + text64, 2},
        {"Ctrl-Z right after a CR, before its LF", text64 + "\r\x1a\n"s, 1},
        {"NUL-only line", text64 + "\r\n\0\r\n"s + text64, 2},
        {"nothing but empty lines", std::string(200, '\n'), 0},
    };
    LineEndTable table;
    for (const Case& c : cases) {
        ASSERT_EQ(reference_lines(c.data).tagline_count(), c.taglines) << c.name;
        for (std::size_t block :
             {std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{66}, std::size_t{128}, c.data.size()}) {
            EXPECT_EQ(count_in_blocks(c.data, {block}, table, GetParam()).count, c.taglines)
                << c.name << ", blocks of " << block;
        }
    }
}

// Lines whose length divides 16 or 32 put their CRs in the same byte of
// every vector piece, so a kernel's count for one byte position reaches its
// highest in a stretch: a file of empty lines does it (for the empty lines'
// count too), and so do taglines of 14 or 30 bytes.
TEST_P(LineCounting, EveryCrInTheSameByteOfEachPiece) {
    LineEndTable table;
    for (const std::string& line :
         {"\r"s, "\n"s, "\r\n"s, "ab\r\n"s, "abcdef\r\n"s, std::string(14, 't') + "\r\n", std::string(15, 't') + "\n",
          std::string(30, 't') + "\r\n", std::string(62, 't') + "\r\n", std::string(63, 't') + "\n"}) {
        std::string data;
        while (data.size() < 3 * 4096 + 100) data += line;
        const std::uint64_t taglines = reference_lines(data).tagline_count();
        for (std::size_t block : {std::size_t{4096}, std::size_t{5000}, data.size()}) {
            EXPECT_EQ(count_in_blocks(data, {block}, table, GetParam()).count, taglines)
                << line.size() << "-byte lines, blocks of " << block;
        }
    }
}

// NULs count like any other byte, so that endless NULs end in a failure
// rather than a count that never finishes.
TEST_P(LineCounting, LengthLimitCountsEveryByteNulsToo) {
    struct Case {
        const char* name;
        std::string line;
        bool too_long;
    };
    std::string longest_with_nul(kLongestText, 'x');
    longest_with_nul[100] = '\0';
    std::string one_more_with_nul(kLongestText + 1, 'x');
    one_more_with_nul[100] = '\0';
    const std::vector<Case> cases = {
        {"longest line read whole", std::string(kLongestText, 'x'), false},
        {"one byte more fails", std::string(kLongestText + 1, 'x'), true},
        {"the longest with a NUL in it", longest_with_nul, false},
        {"one byte more, a NUL among them", one_more_with_nul, true},
        {"nothing but NULs", std::string(kLongestText + 1, '\0'), true},
        {"far past the limit", std::string(3 * kLongestText, 'x'), true},
    };
    LineEndTable table;
    for (const Case& c : cases) {
        for (const std::string& data : {"A\r\n" + c.line + "\r\nB\r\n", "A\r\n" + c.line}) {
            for (std::size_t block : {std::size_t{64}, std::size_t{4099}, std::size_t{128 * 1024}}) {
                EXPECT_EQ(count_in_blocks(data, {block}, table, GetParam()).too_long, c.too_long)
                    << c.name << ", blocks of " << block;
            }
        }
    }
}

// An ordinary tag file of a few kilobytes, so that a piece put at every
// offset meets every edge the counter has inside a block.
std::string ordinary_lines(std::size_t size, const std::string& line_end) {
    std::string data;
    for (std::size_t n = 0; data.size() < size; ++n) {
        data.append(n * 37 % 80, 'o');
        data += line_end;
    }
    return data;
}

// The line ends of DOS and of Unix.
const std::string kOrdinaryEnds[] = {"\r\n", "\n"};

TEST_P(LineCounting, OddBytesAnywhereInAnOrdinaryFile) {
    LineEndTable table;
    for (const std::string& line_end : kOrdinaryEnds) {
        const std::string ordinary = ordinary_lines(8400, line_end);
        for (const std::string& odd : {"\n\r\n\r"s, "\r\n\r"s, "\n"s, "\r"s, "\0"s, "\n\0\r"s}) {
            for (std::size_t at = 0; at <= ordinary.size(); ++at) {
                std::string data = ordinary;
                data.insert(at, odd);
                ASSERT_EQ(count_in_blocks(data, {data.size()}, table, GetParam()).count,
                          reference_lines(data).tagline_count())
                    << "odd bytes at " << at;
            }
        }
    }
}

// Runs of empty lines, and lines of NULs alone, right after a line end at
// every offset of an ordinary file, so that each falls on every side of a
// 64-byte chunk's edge and a 4 KiB stretch's, with each kind of line end:
// none of them is a tagline, and the table's line ends stay true.
TEST_P(LineCounting, EmptyLinesAtEveryChunkAndStretchEdge) {
    LineEndTable table;
    for (const std::string& line_end : {"\r\n"s, "\r"s, "\n"s}) {
        const std::string ordinary = ordinary_lines(8400, line_end);
        for (const std::string& empty :
             {line_end, times(3, line_end), "\0"s + line_end, line_end + "\0"s + line_end + "\0"s + line_end}) {
            for (std::size_t at = 0; at <= ordinary.size(); ++at) {
                std::string data = ordinary;
                data.insert(at, line_end + empty);
                const ReferenceLines expected = reference_lines(data);
                ASSERT_EQ(count_in_blocks(data, {data.size()}, table, GetParam()).count, expected.tagline_count())
                    << "empty lines at " << at << ", line end of " << line_end.size() << " bytes";
                if (at % 61 == 0) {
                    for (const std::uint64_t probe : {expected.tagline_count() / 2, expected.tagline_count()})
                        expect_table_agrees(table, expected, probe);
                }
            }
        }
    }
}

TEST_P(LineCounting, OrdinaryFileCutAnywhere) {
    LineEndTable table;
    for (const std::string& line_end : kOrdinaryEnds) {
        const std::string ordinary = ordinary_lines(8400, line_end);
        for (std::size_t size = 0; size <= ordinary.size(); ++size) {
            for (const std::string& data : {ordinary.substr(0, size), ordinary.substr(0, size) + line_end}) {
                ASSERT_EQ(count_in_blocks(data, {data.size()}, table, GetParam()).count,
                          reference_lines(data).tagline_count())
                    << "file of " << data.size() << " bytes";
            }
        }
    }
}

TEST_P(LineCounting, LengthLimitWhereverTheLineStarts) {
    LineEndTable table;
    for (const std::string& line_end : kOrdinaryEnds) {
        for (std::size_t at = 0; at <= 4300; ++at) {
            for (const std::size_t length : {kLongestText, kLongestText + 1}) {
                const std::string data = std::string(at, 'p') + line_end + std::string(length, 'x') + line_end;
                EXPECT_EQ(count_in_blocks(data, {data.size()}, table, GetParam()).too_long, length > kLongestText)
                    << "line of " << length << " after " << at << " bytes";
            }
        }
    }
}

// A line too long is named by its place in the file, empty lines counted,
// as the sysop's editor numbers it.
TEST_P(LineCounting, LineTooLongIsNamedByItsLineEmptyLinesCounted) {
    const std::string too_long(kLongestText + 1, 'x');
    struct Case {
        const char* name;
        std::string before;
        std::uint64_t line;
    };
    const std::vector<Case> cases = {
        {"first line", "", 1},
        {"after empty CR LF lines", "A\r\n\r\n\r\n", 4},
        {"after empty LF lines", "\n\n", 3},
        {"after empty CR lines", "A\rB\r\r", 4},
        {"after a line of NULs", "A\r\n\0\0\r\n"s, 3},
        {"after more than a stretch of empty lines", std::string(5000, '\n'), 5001},
    };
    LineEndTable table;
    for (const Case& c : cases) {
        const std::string data = c.before + too_long + "\r\nB\r\n";
        for (std::size_t block : {std::size_t{64}, std::size_t{4099}, std::size_t{128 * 1024}}) {
            EXPECT_EQ(count_in_blocks(data, {block}, table, GetParam()).failure,
                      "line " + std::to_string(c.line) + " is 32767 bytes or longer")
                << c.name << ", blocks of " << block;
        }
    }
}

TEST_P(LineCounting, LineEndTableStaysSmallAndNearOverAMillionLines) {
    for (const std::string& line_end : kOrdinaryEnds) {
        std::string data;
        for (int i = 0; i < 1'000'000; ++i) data += (i % 3 == 0 ? "" : "tag") + line_end;
        const ReferenceLines expected = reference_lines(data);
        LineEndTable table;
        ASSERT_EQ(count_in_blocks(data, {128 * 1024}, table, GetParam()).count, 666'666u);
        for (std::uint64_t probe : {1u, 255u, 256u, 257u, 4096u, 500'000u, 666'665u, 666'666u, 1'000'000u}) {
            expect_table_agrees(table, expected, probe);
        }
    }
}

// ---- the check's run of short plain lines ------------------------------

constexpr std::size_t kBoxWidth = 74;  // what the check passes untold

// The run by its plain statement, line by line from the start: where each
// line of it starts, with the lines before it, and where the run ends.
struct PlainRun {
    std::vector<std::pair<std::size_t, std::uint64_t>> starts;
    std::size_t end = 0;
};

PlainRun reference_plain_run(const std::string& data, bool after_cr, std::size_t widest) {
    PlainRun run;
    std::size_t at = after_cr && !data.empty() && data[0] == '\n' ? 1 : 0;
    for (std::uint64_t lines = 0;; ++lines) {
        run.starts.emplace_back(at, lines);
        run.end = at;
        std::size_t end = at;
        while (end < data.size() && data[end] >= ' ' && data[end] <= '~') ++end;
        if (end == data.size() || (data[end] != '\r' && data[end] != '\n')) break;
        if (end == at || end - at > widest || data[at] == ' ') break;
        at = data.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    }
    return run;
}

// The kernel's run is the reference's, or stops at one of its lines, short
// of the end of the bytes by no more than the chunks it cannot see whole.
void expect_plain_run_agrees(const std::string& data, bool after_cr, ScanKernel kernel, const std::string& what) {
    const std::vector<char> bytes(data.begin(), data.end());  // exactly its size, for AddressSanitizer
    const lumeko::PlainLines run = lumeko::short_plain_lines(kernel, bytes.data(), bytes.size(), after_cr, kBoxWidth);
    const PlainRun expected = reference_plain_run(data, after_cr, kBoxWidth);
    if (kernel == ScanKernel::plain) {
        EXPECT_EQ(run.end, 0u) << what;
        return;
    }
    const auto start = std::find_if(expected.starts.begin(), expected.starts.end(),
                                    [&](const auto& line) { return line.first == run.end; });
    if (run.end == 0) {
        EXPECT_EQ(run.lines, 0u) << what;  // nothing taken
    } else {
        ASSERT_TRUE(start != expected.starts.end()) << what << ": stopped at " << run.end << ", no line starts there";
        EXPECT_EQ(run.lines, start->second) << what;
    }
    if (run.end != expected.end) {
        EXPECT_LT(data.size() - run.end, 2 * 64 + kBoxWidth)
            << what << ": stopped at " << run.end << " of " << expected.end;
    }
}

class PlainLines : public testing::TestWithParam<ScanKernel> {};
INSTANTIATE_TEST_SUITE_P(EveryKernel, PlainLines, testing::ValuesIn(lumeko::available_scan_kernels()),
                         [](const testing::TestParamInfo<ScanKernel>& kernel) {
                             return std::string(lumeko::kernel_name(kernel.param));
                         });

// Lines of every width around the box's, each after lines that move it
// over every place of a chunk, with each kind of line end.
TEST_P(PlainLines, WidthsAroundTheBoxAtEveryPlaceOfAChunk) {
    for (const std::string& line_end : {"\r\n"s, "\n"s, "\r"s}) {
        for (std::size_t width : {1u, 2u, 63u, 64u, 65u, 73u, 74u, 75u, 76u, 128u, 300u}) {
            for (std::size_t lead = 0; lead < 130; ++lead) {
                std::string data = lead == 0 ? ""s : std::string(lead % 70 + 1, 'x') + line_end;
                if (lead >= 70) data += std::string(lead - 69, 'y') + line_end;
                data += std::string(width, 'w') + line_end;
                data += times(6, "tail line" + line_end);
                data += times(3, std::string(60, 'z') + line_end);
                expect_plain_run_agrees(data, false, GetParam(),
                                        "width " + std::to_string(width) + " after " + std::to_string(lead));
            }
        }
    }
}

// Each byte that stops the run, at every place of ordinary lines: no
// printable ASCII, a space first, an empty line, a CR LF across a chunk edge.
TEST_P(PlainLines, WhatStopsTheRunAnywhere) {
    for (const std::string& line_end : kOrdinaryEnds) {
        std::string ordinary;
        for (std::size_t n = 0; ordinary.size() < 700; ++n) ordinary += std::string(n * 29 % 74 + 1, 'o') + line_end;
        for (const std::string& odd : {"\x1f"s, "\x7f"s, "\x80"s, "\xff"s, "\t"s, "\0"s, "\x1a"s, " "s, "   "s, "\n"s,
                                       "\r"s, "\r\n"s, "\n\n"s, "~"s}) {
            for (std::size_t at = 0; at <= ordinary.size(); ++at) {
                std::string data = ordinary;
                data.insert(at, odd);
                for (const bool after_cr : {false, true})
                    expect_plain_run_agrees(data, after_cr, GetParam(), "odd bytes at " + std::to_string(at));
            }
        }
    }
}

// The byte before the first one: an LF first is the tail of a CR LF only
// after a CR; otherwise it ends an empty line.
TEST_P(PlainLines, AnLfFirstAfterACrOrNot) {
    const std::string lines = times(40, "A tagline of a sort.\r\n");
    for (const std::string& data : {"\n"s + lines, lines, "\r\n"s + lines, "\r"s + lines})
        for (const bool after_cr : {false, true})
            expect_plain_run_agrees(data, after_cr, GetParam(), "after a CR: " + std::to_string(after_cr));
}

TEST_P(PlainLines, AgreesWithThePlainStatementOnMadeUpFiles) {
    Mixer mix{20270102};
    for (int file = 0; file < 400; ++file) {
        std::string data;
        const std::size_t size = mix.below(4000);
        const char* const line_end = mix.below(2) == 0 ? "\r\n" : "\n";
        while (data.size() < size) {
            const std::size_t pick = mix.below(30);
            if (pick == 0) data += static_cast<char>(mix.below(256));
            else if (pick == 1) data += ' ';
            std::string line(mix.below(pick == 2 ? 200 : 80), 'a' + static_cast<char>(mix.below(26)));
            data += line + (mix.below(25) == 0 ? "\r" : line_end);
        }
        expect_plain_run_agrees(data, mix.below(2) == 0, GetParam(), "file " + std::to_string(file));
    }
}

}  // namespace
