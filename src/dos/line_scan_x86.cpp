// SPDX-License-Identifier: MIT
// The line counter's kernels for x86-64: SSE2, which every such processor
// has, and AVX2 where the processor has it; each function that uses AVX2
// says so itself, so the rest of the program runs anywhere.
#include "dos/line_scan_kernels.h"

#ifdef LUMEKO_X86_KERNELS
#include <immintrin.h>

namespace lumeko {
namespace scan {

namespace {

std::uint64_t byte_mask(__m128i matches, unsigned shift) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(matches))} << shift;
}

// Every x86-64 processor has SSE2: four 16-byte pieces per chunk.
struct Sse2Masks {
    static ChunkMasks masks(const unsigned char* p) {
        const __m128i cr = _mm_set1_epi8(static_cast<char>(kCR));
        const __m128i lf = _mm_set1_epi8(static_cast<char>(kLF));
        const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
        const __m128i nul = _mm_setzero_si128();
        ChunkMasks m{0, 0, 0};
        __m128i rare = nul;
        for (unsigned piece = 0; piece < 4; ++piece) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * piece));
            m.cr |= byte_mask(_mm_cmpeq_epi8(v, cr), 16 * piece);
            m.lf |= byte_mask(_mm_cmpeq_epi8(v, lf), 16 * piece);
            rare = _mm_or_si128(rare, _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, ctrl_z)));
        }
        m.rare = byte_mask(rare, 0);
        return m;
    }
    static PlainMasks plain_masks(const unsigned char* p) {
        const __m128i cr = _mm_set1_epi8(static_cast<char>(kCR));
        const __m128i lf = _mm_set1_epi8(static_cast<char>(kLF));
        const __m128i space = _mm_set1_epi8(' ');
        // Signed, the bytes from 0x80 up are below a space.
        const __m128i below_space = _mm_set1_epi8(' ' - 1);
        const __m128i del = _mm_set1_epi8(0x7F);
        PlainMasks m{0, 0, 0, 0};
        std::uint64_t printable = 0;
        for (unsigned piece = 0; piece < 4; ++piece) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * piece));
            m.cr |= byte_mask(_mm_cmpeq_epi8(v, cr), 16 * piece);
            m.lf |= byte_mask(_mm_cmpeq_epi8(v, lf), 16 * piece);
            m.space |= byte_mask(_mm_cmpeq_epi8(v, space), 16 * piece);
            printable |= byte_mask(_mm_and_si128(_mm_cmpgt_epi8(v, below_space), _mm_cmplt_epi8(v, del)), 16 * piece);
        }
        m.other = ~printable;
        return m;
    }
};

// Two 32-byte pieces per chunk, where the processor has AVX2.
struct Avx2Masks {
    [[gnu::target("avx2")]] static std::uint64_t mask_pair(__m256i low, __m256i high) {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
               std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    }
    [[gnu::target("avx2")]] static ChunkMasks masks(const unsigned char* p) {
        const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCR));
        const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLF));
        const __m256i ctrl_z = _mm256_set1_epi8(static_cast<char>(kCtrlZ));
        const __m256i nul = _mm256_setzero_si256();
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i rare =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, ctrl_z)),
                            _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, ctrl_z)));
        return {mask_pair(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr)),
                mask_pair(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf)),
                static_cast<std::uint32_t>(_mm256_movemask_epi8(rare))};
    }
    // Signed, the bytes from 0x80 up are below a space.
    [[gnu::target("avx2")]] static __m256i printable(__m256i v) {
        return _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(' ' - 1)),
                                _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), v));
    }
    [[gnu::target("avx2")]] static PlainMasks plain_masks(const unsigned char* p) {
        const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCR));
        const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLF));
        const __m256i space = _mm256_set1_epi8(' ');
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return {mask_pair(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr)),
                mask_pair(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf)),
                mask_pair(_mm256_cmpeq_epi8(low, space), _mm256_cmpeq_epi8(high, space)),
                ~mask_pair(printable(low), printable(high))};
    }
};

// SSE2 and AVX2 alike: per byte lane, count the line ends (a CR, or an LF
// without a CR before it) and those of them that end an empty line (right
// after a CR or an LF), and keep the minimum of the bytes made zero by a
// NUL or a Ctrl-Z. A lane takes at most one line end per piece, and its
// counts must stay under 256: a stretch is 128 pieces of AVX2 but 256 of
// SSE2, so SSE2 sums its counts after each half. (Empty lines, or lines of
// 14 bytes, put every line end in the same lane.)
struct Sse2Stretch {
    static std::uint64_t sum_of_bytes(__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    static StretchResult scan(const unsigned char* p) {
        const __m128i cr = _mm_set1_epi8(static_cast<char>(kCR));
        const __m128i lf = _mm_set1_epi8(static_cast<char>(kLF));
        const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
        std::uint64_t ends = 0;
        std::uint64_t empty_ends = 0;
        __m128i lowest = _mm_set1_epi8(-1);
        for (std::size_t half = 0; half < kStretch; half += kStretch / 2) {
            __m128i counts = _mm_setzero_si128();
            __m128i empties = _mm_setzero_si128();
            // Unrolled, the loads of one piece overlap the sums of the last.
#pragma GCC unroll 4
            for (std::size_t at = half; at < half + kStretch / 2; at += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
                const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 1));
                const __m128i before_cr = _mm_cmpeq_epi8(before, cr);
                const __m128i line_end = _mm_or_si128(_mm_cmpeq_epi8(v, cr),
                                                      _mm_andnot_si128(before_cr, _mm_cmpeq_epi8(v, lf)));
                const __m128i after_break = _mm_or_si128(before_cr, _mm_cmpeq_epi8(before, lf));
                counts = _mm_sub_epi8(counts, line_end);
                empties = _mm_sub_epi8(empties, _mm_and_si128(line_end, after_break));
                lowest = _mm_min_epu8(lowest, _mm_min_epu8(v, _mm_xor_si128(v, ctrl_z)));
            }
            ends += sum_of_bytes(counts);
            empty_ends += sum_of_bytes(empties);
        }
        const bool usual = _mm_movemask_epi8(_mm_cmpeq_epi8(lowest, _mm_setzero_si128())) == 0;
        return {ends, empty_ends, usual};
    }
};

struct Avx2Stretch {
    [[gnu::target("avx2")]] static std::uint64_t sum_of_bytes(__m256i counts) {
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
    }
    [[gnu::target("avx2")]] static StretchResult scan(const unsigned char* p) {
        const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCR));
        const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLF));
        const __m256i ctrl_z = _mm256_set1_epi8(static_cast<char>(kCtrlZ));
        __m256i counts = _mm256_setzero_si256();
        __m256i empties = _mm256_setzero_si256();
        __m256i lowest = _mm256_set1_epi8(-1);
        // Unrolled, the loads of one piece overlap the sums of the last.
#pragma GCC unroll 4
        for (std::size_t at = 0; at < kStretch; at += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at - 1));
            const __m256i before_cr = _mm256_cmpeq_epi8(before, cr);
            const __m256i line_end = _mm256_or_si256(_mm256_cmpeq_epi8(v, cr),
                                                     _mm256_andnot_si256(before_cr, _mm256_cmpeq_epi8(v, lf)));
            const __m256i after_break = _mm256_or_si256(before_cr, _mm256_cmpeq_epi8(before, lf));
            counts = _mm256_sub_epi8(counts, line_end);
            empties = _mm256_sub_epi8(empties, _mm256_and_si256(line_end, after_break));
            lowest = _mm256_min_epu8(lowest, _mm256_min_epu8(v, _mm256_xor_si256(v, ctrl_z)));
        }
        const bool usual = _mm256_movemask_epi8(_mm256_cmpeq_epi8(lowest, _mm256_setzero_si256())) == 0;
        return {sum_of_bytes(counts), sum_of_bytes(empties), usual};
    }
};

// The stretch's line ends and whether it is usual; `last_break` is set to
// the index of its last CR or LF when it has a line end.
StretchResult scan_sse2_stretch(const unsigned char* p, std::size_t& last_break) {
    const StretchResult r = Sse2Stretch::scan(p);
    if (r.usual && r.ends != 0) last_break = last_break_in_stretch<Sse2Masks>(p);
    return r;
}

[[gnu::target("avx2,lzcnt")]] StretchResult scan_avx2_stretch(const unsigned char* p, std::size_t& last_break) {
    const StretchResult r = Avx2Stretch::scan(p);
    if (r.usual && r.ends != 0) last_break = last_break_in_stretch<Avx2Masks>(p);
    return r;
}

std::size_t run_sse2_chunks(const unsigned char* p, std::size_t i, std::size_t size, ChunkRun& run,
                            LineEndTable& table) {
    return run_chunks<Sse2Masks>(p, i, size, run, table);
}

[[gnu::target("avx2,popcnt,lzcnt,bmi")]] std::size_t run_avx2_chunks(const unsigned char* p, std::size_t i,
                                                                     std::size_t size, ChunkRun& run,
                                                                     LineEndTable& table) {
    return run_chunks<Avx2Masks>(p, i, size, run, table);
}

PlainLines sse2_plain_lines(const unsigned char* p, std::size_t size, bool after_cr, std::size_t widest) {
    return run_plain_lines<Sse2Masks>(p, size, after_cr, widest);
}

[[gnu::target("avx2,popcnt,lzcnt,bmi")]] PlainLines avx2_plain_lines(const unsigned char* p, std::size_t size,
                                                                     bool after_cr, std::size_t widest) {
    return run_plain_lines<Avx2Masks>(p, size, after_cr, widest);
}

}  // namespace

const Passes kSse2Passes{run_sse2_chunks, scan_sse2_stretch, sse2_plain_lines};
const Passes kAvx2Passes{run_avx2_chunks, scan_avx2_stretch, avx2_plain_lines};

}  // namespace scan
}  // namespace lumeko
#endif
