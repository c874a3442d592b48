// SPDX-License-Identifier: MIT
// Tag files past 4 GiB, on every target: sizes, offsets and line ends that
// 32 bits cannot hold, as a sysop's collection of years reaches them. On a
// 32-bit system that takes 64-bit file offsets all the way down. The files
// are mostly holes, so they cost an eighth of their size on disk: every
// 32 KiB begins with 4 KiB of taglines, and the hole after it reads as NUL
// bytes, which make a line of their own (a line may not run past 32,766
// bytes, NULs counted, so a hole has to be cut into lines), but no tagline:
// NULs are no text.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "dos/console.h"
#include "dos/tag_file_passes.h"
#include "dos/text_reader.h"
#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

using lumeko::TagFilePasses;
using lumeko::TextReader;
using lumeko_test::ScratchDir;

constexpr std::uint64_t kPeriod = 32768;  // a block of taglines, then a hole
constexpr std::uint64_t kBlock = 4096;
constexpr std::uint64_t kPeriods = 131200;       // just past 4 GiB
constexpr std::uint64_t kTaglinesPerBlock = 89;  // 2 + 89 x 46 = 4096 bytes

// Tagline `n` of the file (from 1): in each period the block's taglines,
// after the line of the hole before it that the CR LF opening the block
// ends (nothing before the first); last, the final hole, no tagline either.
std::string expected_tagline(std::uint64_t n) {
    const std::uint64_t period = (n - 1) / kTaglinesPerBlock;
    const std::uint64_t in_period = (n - 1) % kTaglinesPerBlock + 1;
    char text[64];
    std::snprintf(text, sizeof text, "Period %07llu tagline %02llu of the collection",
                  static_cast<unsigned long long>(period), static_cast<unsigned long long>(in_period));
    return std::string(text) + std::string(44 - std::string(text).size(), '.');
}

// The block that opens each period: the CR LF that ends the hole before it
// (the first block has no hole before it, so line 1 is empty there too),
// then 89 taglines of 44 bytes.
std::string block_of(std::uint64_t period) {
    std::string block = "\r\n";
    for (std::uint64_t i = 1; i <= kTaglinesPerBlock; ++i)
        block += expected_tagline(period * kTaglinesPerBlock + i) + "\r\n";
    return block;
}

constexpr std::uint64_t kTaglines = kPeriods * kTaglinesPerBlock;

void write_big_tag_file(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    for (std::uint64_t period = 0; period < kPeriods; ++period) {
        const std::string block = block_of(period);
        ASSERT_EQ(block.size(), kBlock);
        ASSERT_EQ(pwrite(fd, block.data(), block.size(), static_cast<off_t>(period * kPeriod)),
                  static_cast<ssize_t>(block.size()));
    }
    // The last hole, then the end of the file.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kPeriods * kPeriod)), 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    ASSERT_GT(static_cast<std::uint64_t>(st.st_size), std::uint64_t{1} << 32);
    ASSERT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, kPeriods * kPeriod / 4)
        << "the scratch file system keeps no holes";
}

// Counted exactly, and taglines fetched past 4 GiB from line ends the count
// remembered there, which an offset cut to 32 bits would send elsewhere;
// the last tagline of the file, before the last hole, among them. Then the built
// program on it: whichever line it draws, the console names it and shows
// it, and the display files carry it. One test, so the file is written
// once: that is most of its time.
TEST(LargeTagFile, CountedFetchedAndDrawnPastFourGiB) {
    ScratchDir dir;
    const std::string path = dir.at(lumeko_test::kTagFile);
    write_big_tag_file(path);
    TextReader file;
    TagFilePasses passes;
    file.open_for_reading(path);
    ASSERT_EQ(passes.count_taglines(file), kTaglines);
    file.close_file();
    // The fourth tagline of the first block past 4 GiB.
    const std::uint64_t past_four_gib = (std::uint64_t{1} << 32) / kPeriod * kTaglinesPerBlock + 4;
    for (std::uint64_t n :
         {std::uint64_t{1}, std::uint64_t{2}, kTaglines / 2 + 1, past_four_gib, kTaglines - 1, kTaglines}) {
        file.open_for_reading(path);
        const std::uint64_t skipped = passes.skip_counted_taglines(file, n - 1);
        ASSERT_LE(skipped, n - 1);
        if (n > 100'000) {
            ASSERT_GT(skipped, n - 100'000) << "line " << n << " read from far before it";
        }
        std::string text;
        for (std::uint64_t passed = skipped; passed < n;) {
            text = file.read_line();
            if (!text.empty()) ++passed;
        }
        file.close_file();
        EXPECT_EQ(text, expected_tagline(n)) << "tagline " << n;
    }

    lumeko_test::write_bbs_directory(dir);
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // The number is shown to seven digits, so the line is told by its text.
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(result.out, shown,
                                  std::regex("Selected Tag Number ([^ ]+) \r\n.*\r\nTagline Is: ([^\r]*)\r\n")))
        << result.out;
    const std::string tagline = shown[2];
    EXPECT_NE(result.out.find("Choosing Random Tag From 1.16768E+07 Possible Taglines"), std::string::npos)
        << result.out;
    std::smatch place;
    ASSERT_TRUE(std::regex_match(tagline, place, std::regex("Period (\\d+) tagline (\\d+) of the collection\\.*")))
        << "none of the file's taglines: " << tagline;
    const std::uint64_t drawn = std::stoull(place[1]) * kTaglinesPerBlock + std::stoull(place[2]);
    EXPECT_EQ(expected_tagline(drawn), tagline);
    EXPECT_EQ(lumeko::format_console_number(static_cast<std::int64_t>(drawn)), " " + std::string(shown[1]) + " ");
    EXPECT_NE(dir.read(lumeko_test::kDisplayNames[lumeko::ascii_display]).find(tagline), std::string::npos);
}

}  // namespace
