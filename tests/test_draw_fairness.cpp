// SPDX-License-Identifier: MIT
// The draw as a sysop sees it over many runs of the built program: every
// line of the tag file within reach whatever the time, the number on the
// console always that of the line shown, and the low bits of the state no
// longer fixed as they were when the time of day alone seeded it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "phases/random_generator.h"
#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

using lumeko::RandomGenerator;
using lumeko::TimeOfDay;
using lumeko_test::RunResult;
using lumeko_test::ScratchDir;

constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

std::string tag_file_of(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// What one run's console shows of its draw.
struct Drawn {
    std::uint64_t number = 0;  // after "Selected Tag Number "; 0 if not shown
    std::string tagline;       // after "Tagline Is: ", to the line end
};

Drawn drawn_in(const std::string& console) {
    const std::string number_label = "Selected Tag Number ";
    const std::string tagline_label = "Tagline Is: ";
    Drawn drawn;
    const std::size_t number_at = console.find(number_label);
    const std::size_t tagline_at = console.find(tagline_label);
    if (number_at == std::string::npos || tagline_at == std::string::npos) return drawn;
    drawn.number = std::stoull(console.substr(number_at + number_label.size()));
    const std::size_t start = tagline_at + tagline_label.size();
    drawn.tagline = console.substr(start, console.find("\r\n", start) - start);
    return drawn;
}

// As many runs as asked, all at once on the one tag file, spread over a few
// threads, each thread's runs in a BBS directory of their own.
std::vector<RunResult> run_together(const std::string& tag_file_path, int runs) {
    constexpr int kThreads = 8;
    std::vector<RunResult> results(static_cast<std::size_t>(runs));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ScratchDir dir;
            lumeko_test::write_bbs_directory(dir);
            for (int run = t; run < runs; run += kThreads)
                results[static_cast<std::size_t>(run)] = lumeko_test::run_lumeko(dir, {tag_file_path});
        });
    }
    for (std::thread& thread : threads) thread.join();
    return results;
}

int hundredths_since_midnight(const TimeOfDay& t) {
    return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

TimeOfDay time_of(int hundredths) {
    return {hundredths / 360'000, hundredths / 6'000 % 60, hundredths / 100 % 60, hundredths % 100};
}

// The first draw of a run seeded from the time of day alone.
std::uint32_t first_draw_by_time(const TimeOfDay& time) {
    RandomGenerator random;
    random.seed_random(time);
    return random.draw_state();
}

// How many lines of the tag file runs seeded from the time of day alone
// could have drawn between the two times, both included.
std::size_t lines_within_reach_of_time_seeds(const TimeOfDay& first, const TimeOfDay& last, std::uint64_t count) {
    std::set<std::uint64_t> lines;
    const int from = hundredths_since_midnight(first);
    const int span = (hundredths_since_midnight(last) - from + kHundredthsPerDay) % kHundredthsPerDay;
    for (int h = 0; h <= span; ++h)
        lines.insert(
            RandomGenerator::line_for_state(first_draw_by_time(time_of((from + h) % kHundredthsPerDay)), count));
    return lines.size();
}

// 2,000 runs within a few seconds on a 110-line file: from the time of day
// they would have had a few hundred seeds at most (a scheduled run at a
// fixed second only its hundredths), several runs to a seed; from the
// system's random bytes each run may draw any line, so all come up, none
// in clumps.
TEST(DrawFairness, EveryLineComesUpInRunsCloseTogether) {
    constexpr int kRuns = 2000;
    constexpr std::size_t kLines = 110;
    std::vector<std::string> lines;
    for (std::size_t n = 1; n <= kLines; ++n) lines.push_back("Tagline number " + std::to_string(n));
    ScratchDir tags;
    tags.write("TAGS.TXT", tag_file_of(lines));

    const TimeOfDay first = lumeko::read_clock();
    const auto started = std::chrono::steady_clock::now();
    const std::vector<RunResult> results = run_together(tags.at("TAGS.TXT"), kRuns);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    const TimeOfDay last = lumeko::read_clock();

    std::vector<int> times_drawn(kLines + 1);
    for (const RunResult& result : results) {
        ASSERT_EQ(result.status, 0) << result.out;
        const Drawn drawn = drawn_in(result.out);
        ASSERT_GE(drawn.number, 1u) << result.out;
        ASSERT_LE(drawn.number, kLines) << result.out;
        const auto number = static_cast<std::size_t>(drawn.number);  // at most kLines
        EXPECT_EQ(drawn.tagline, lines[number - 1]) << result.out;
        ++times_drawn[number];
    }
    std::string never_drawn;
    for (std::size_t n = 1; n <= kLines; ++n)
        if (times_drawn[n] == 0) never_drawn += " " + std::to_string(n);
    EXPECT_EQ(never_drawn, "") << "lines never drawn in " << kRuns << " runs";
    // Runs in the same hundredth drew the same line when the time of day
    // was the seed, so lines came up in clumps of a few: Pearson's
    // chi-squared of the counts (109 degrees of freedom) came to 500 and
    // more. Fair draws give about 109 and pass 220 once in 10^8 or so.
    const double expected = static_cast<double>(kRuns) / static_cast<double>(kLines);
    double spread = 0;
    for (std::size_t n = 1; n <= kLines; ++n)
        spread += (times_drawn[n] - expected) * (times_drawn[n] - expected) / expected;
    EXPECT_LT(spread, 220.0) << "lines drawn in clumps, as from shared seeds";
    std::cout << "[ figures  ] " << kRuns << " runs in " << took.count() << " s; seeded from the time of day, "
              << lines_within_reach_of_time_seeds(first, last, kLines) << " of " << kLines
              << " lines were within their reach; chi-squared " << spread << "\n";
}

// In a tag file of 2^20 lines, line - 1 is the state's top 20 bits, so its
// last hex digit is bits 4 to 7 of the state. Seeded from the time of day
// the state's low byte is 0xC3 after the first draw, whatever the time, so
// that digit was always C; from the system's random bytes it varies.
TEST(DrawFairness, LowBitsOfTheStateVaryInATagFileOf2To20Lines) {
    constexpr std::uint64_t kLines = std::uint64_t{1} << 20;
    constexpr std::uint64_t kAlwaysByTime = 0xC;
    for (int h = 0; h < kHundredthsPerDay; ++h) {
        const std::uint64_t line = RandomGenerator::line_for_state(first_draw_by_time(time_of(h)), kLines);
        ASSERT_EQ((line - 1) % 16, kAlwaysByTime) << "at hundredth " << h << " of the day";
    }

    std::vector<std::string> lines;
    for (std::uint64_t n = 1; n <= kLines; ++n) lines.push_back(std::to_string(n));
    ScratchDir tags;
    tags.write("TAGS.TXT", tag_file_of(lines));
    constexpr int kRuns = 32;
    std::set<std::uint64_t> low_digits;
    for (const RunResult& result : run_together(tags.at("TAGS.TXT"), kRuns)) {
        ASSERT_EQ(result.status, 0) << result.out;
        const Drawn drawn = drawn_in(result.out);
        ASSERT_GE(drawn.number, 1u) << result.out;
        ASSERT_LE(drawn.number, kLines) << result.out;
        EXPECT_EQ(drawn.tagline, std::to_string(drawn.number));
        low_digits.insert((drawn.number - 1) % 16);
    }
    EXPECT_NE(low_digits, std::set<std::uint64_t>{kAlwaysByTime}) << "every one of " << kRuns << " runs";
}

}  // namespace
