// Tag files past 4 GiB, on every target: sizes, offsets and line ends that
// 32 bits cannot hold, as a sysop's collection of years reaches them. On a
// 32-bit system that takes 64-bit file offsets all the way down. The files
// are sparse, so they cost no disk: the hole reads as NUL bytes, which the
// line rules drop from the text, and which the counter goes over byte by
// byte, so each test reads past 4 GiB as few times as it can.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "run/text_file.h"
#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

using lumeko::TextFile;
using lumeko_test::ScratchDir;

// Just past 4 GiB, so that an offset cut to 32 bits lands in the hole.
constexpr std::uint64_t kPastFourGiB = (std::uint64_t{1} << 32) + 65536;

// Writes each piece at its offset; what lies between them is a hole.
void write_sparse(const std::string& path, const std::vector<std::pair<std::uint64_t, std::string>>& pieces) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    for (const auto& [offset, bytes] : pieces) {
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
    }
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    ASSERT_GT(static_cast<std::uint64_t>(st.st_size), std::uint64_t{1} << 32);
    ASSERT_LT(st.st_blocks, 16384) << "the scratch file system keeps no holes";
}

// The built program on a one-line tag file whose line straddles the hole:
// its only line, and so its last, is drawn, and both passes read through
// 4 GiB of NULs to the text beyond. Console and display files must be the
// very bytes of a run on the same line without the hole.
TEST(LargeTagFile, RunOverFourGiBShowsItsLastLine) {
    ScratchDir dir;
    dir.write("CONFIG.TAG", lumeko_test::kConfigTag);
    write_sparse(dir.at(lumeko_test::kTagFile), {{0, "Sysops never "}, {kPastFourGiB, "sleep, ok\r\n"}});
    const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
    const lumeko_test::CompleteRun small = lumeko_test::complete_run("Sysops never sleep, ok\r\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, small.console);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(dir.read(lumeko_test::kDisplayNames[i]) == small.files[i]) << lumeko_test::kDisplayNames[i];
    }
}

// Lines before the hole, one across it and thousands past it: counted
// exactly, and fetched from line ends the count remembered beyond 4 GiB,
// which an offset cut to 32 bits would send into the hole. The count
// remembers a line end about every 4 KiB, so lines some way past the hole
// are fetched without reading it again.
TEST(LargeTagFile, LinesPastFourGiBAreCountedAndFetchedFromRememberedEnds) {
    constexpr std::uint64_t kLines = 6000;
    std::string beyond = "sleep, ok\r\n";  // ends line 2
    for (std::uint64_t n = 3; n <= kLines; ++n) beyond += "Tagline " + std::to_string(n) + "\r\n";
    ScratchDir dir;
    const std::string path = dir.at("TAGS.TXT");
    write_sparse(path, {{0, "Before the hole\r\nSysops never "}, {kPastFourGiB, beyond}});

    TextFile file;
    file.open_for_reading(path);
    EXPECT_EQ(file.count_lines(), kLines);
    file.close_file();
    for (std::uint64_t n : {std::uint64_t{1000}, kLines / 2 + 1, kLines}) {
        file.open_for_reading(path);
        const std::uint64_t skipped = file.skip_counted_lines(n - 1);
        ASSERT_GE(skipped, 2u) << "line " << n << " read from before the hole";
        ASSERT_LT(skipped, n);
        std::string text;
        for (std::uint64_t line = skipped; line < n; ++line) text = file.read_line();
        file.close_file();
        EXPECT_EQ(text, "Tagline " + std::to_string(n));
    }
}

}  // namespace
