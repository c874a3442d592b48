// SPDX-License-Identifier: MIT
// Tag files longer than the text reader's 128 KiB read: the input after its
// first eight bytes, repeated to past 140 KiB, so lines, line ends and the
// rare bytes fall on every side of a refill. The first eight bytes seed
// the cuts: the counter takes the file in blocks cut at random under every
// kernel the processor has, and the fetch pass is asked for random
// lines besides the first, the last and those around the refill. The
// reader reads it line by line or field by field. Every count, line, field
// and remembered line end is held against the plain statements of the
// rules.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/failure.h"
#include "channel_checks.h"
#include "dos/line_scan.h"
#include "fuzz_input.h"
#include "support/mixer.h"

using namespace lumeko_fuzz;
using lumeko_test::Mixer;

namespace {

constexpr std::size_t kReadSize = 128 * 1024;  // the text reader's block
constexpr std::size_t kLeast = 140 * 1024;

// Where the next block ends: at sizes around the counter's own edges (a
// 64-byte chunk, a 4 KiB stretch), at large ones, or right after a CR or an
// LF, where what the counter carries into the next block is the kind of
// the byte before.
std::size_t block_end(Mixer& mix, const std::string& bytes, std::size_t pos) {
    std::size_t end;
    switch (mix.below(6)) {
    case 0: end = pos + 1 + mix.below(130); break;
    case 1: end = pos + 4096 - 70 + mix.below(140); break;
    case 2: end = pos + 1 + mix.below(64 * 1024); break;
    case 3: end = pos + 1 + mix.below(2 * kReadSize); break;
    default: {
        const std::size_t after = bytes.find(mix.below(2) == 0 ? '\r' : '\n', pos + mix.below(8192));
        end = after == std::string::npos ? bytes.size() : after + 1;
    }
    }
    return std::min(end, bytes.size());
}

void check_table(const lumeko::LineEndTable& table, const ReferenceLines& expected, std::uint64_t probe) {
    const lumeko::LineEnd* end = table.last_at_or_before(probe);
    if (end == nullptr) return;
    const auto& offsets = expected.end_offsets;
    const auto at = std::lower_bound(offsets.begin(), offsets.end(), end->end_offset);
    if (at == offsets.end() || *at != end->end_offset) oracle_failed("remembered line end is not one");
    if (end->taglines == 0 || end->taglines > probe ||
        end->taglines != expected.taglines_ended[static_cast<std::size_t>(at - offsets.begin())])
        oracle_failed("remembered line end has the taglines before it wrong");
}

// The counter on its own, each block in a buffer of exactly its size so a
// read past its end shows.
void check_counter(const std::string& bytes, const ReferenceLines& expected, std::uint64_t seed,
                   const std::vector<std::uint64_t>& probes) {
    lumeko::LineEndTable table;
    for (const lumeko::ScanKernel kernel : lumeko::available_scan_kernels()) {
        Mixer mix{seed};
        lumeko::LineCounter counter(table, kernel);
        bool too_long = false;
        try {
            for (std::size_t pos = 0; pos < bytes.size();) {
                const std::size_t end = block_end(mix, bytes, pos);
                const std::vector<char> block(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(end));
                pos = end;
                if (!counter.scan(block.data(), block.size())) break;
            }
        } catch (const lumeko::RunFailure&) {
            too_long = true;
        }
        if (too_long != expected.too_long) oracle_failed("counter's length failure differs");
        if (too_long) continue;
        if (counter.taglines() != expected.tagline_count()) oracle_failed("counter's count differs");
        for (const std::uint64_t probe : probes) check_table(table, expected, probe);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    if (size <= 8) return 0;
    std::uint64_t seed = 0;
    std::memcpy(&seed, data, 8);
    const std::string piece(reinterpret_cast<const char*>(data) + 8, size - 8);
    std::string bytes;
    while (bytes.size() <= kLeast) bytes += piece;
    input.set(bytes);
    const ReferenceLines expected = reference_file_lines(bytes);

    // The first and last taglines, those on either side of each refill, and
    // a few anywhere.
    const std::uint64_t taglines = expected.tagline_count();
    std::vector<std::uint64_t> wanted = {1, taglines};
    for (std::uint64_t refill = kReadSize; refill < bytes.size(); refill += kReadSize) {
        const auto& ends = expected.end_offsets;
        const auto lines_before = std::lower_bound(ends.begin(), ends.end(), refill) - ends.begin();
        const std::uint64_t ended_before = lines_before == 0
                                               ? 0
                                               : expected.taglines_ended[static_cast<std::size_t>(lines_before - 1)];
        for (const std::uint64_t number : {ended_before, ended_before + 1, ended_before + 2}) wanted.push_back(number);
    }
    Mixer mix{~seed};
    for (int i = 0; i < 3 && taglines > 0; ++i) wanted.push_back(1 + mix.below(taglines));

    // The counter alone knows nothing of byte-order marks: a file's reader
    // skips one before it hands the counter a byte.
    check_counter(bytes, reference_lines(bytes), seed, wanted);
    if (refused_as_utf32(input, bytes)) return 0;
    // Lines or fields, as the seed says: each byte by byte through the
    // buffer, and the slowest checks here.
    if (seed % 2 == 0) {
        check_lines(input, expected);
    } else {
        check_fields(input, bytes);
    }
    check_passes(input, expected, wanted);
    return 0;
}
