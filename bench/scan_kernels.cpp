// SPDX-License-Identifier: MIT
// The line counter's speed under each kernel this processor runs, on the
// same tag file held in memory, so only the counting is measured: no disk,
// no page cache, no system calls. The file goes through in blocks of the
// size the tag file is read in, as a run hands it over.
//
//   scan_kernels TAGFILE [ROUNDS]     best of ROUNDS passes per kernel (default 5)
//
// This is a measurement, not a test: it prints figures and whether the
// kernels agree on the count.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dos/line_scan.h"

namespace {

constexpr std::size_t kBlock = 128 * 1024;  // the text reader's buffer

std::vector<char> read_whole(const char* path) {
    std::vector<char> bytes;
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::perror(path);
        std::exit(1);
    }
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(in);
    return bytes;
}

std::uint64_t count_lines(const std::vector<char>& bytes, lumeko::LineEndTable& table, lumeko::ScanKernel kernel) {
    lumeko::LineCounter counter(table, kernel);
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        if (!counter.scan(bytes.data() + at, std::min(kBlock, bytes.size() - at))) break;
    }
    return counter.taglines();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s TAGFILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<char> bytes = read_whole(argv[1]);
    const double mib = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    std::printf("%.0f MiB in memory, blocks of %zu KiB, best of %d passes:\n", mib, kBlock / 1024, rounds);

    lumeko::LineEndTable table;
    std::uint64_t plain_lines = 0;
    double plain_rate = 0;
    bool agree = true;
    for (const lumeko::ScanKernel kernel : lumeko::available_scan_kernels()) {
        std::uint64_t lines = 0;
        double best = 1e300;
        for (int round = 0; round < rounds; ++round) {
            const auto started = std::chrono::steady_clock::now();
            lines = count_lines(bytes, table, kernel);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            best = std::min(best, took.count());
        }
        const double rate = mib / best;
        if (kernel == lumeko::ScanKernel::plain) {
            plain_lines = lines;
            plain_rate = rate;
        }
        const bool same = lines == plain_lines;
        agree = agree && same;
        std::printf("  %-6s %10.0f MiB/s  %6.1f x plain  %llu lines%s\n", lumeko::kernel_name(kernel), rate,
                    rate / plain_rate, static_cast<unsigned long long>(lines), same ? "" : "  DISAGREES WITH PLAIN");
    }
    return agree ? 0 : 1;
}
