// SPDX-License-Identifier: MIT
#include "dos/line_scan.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "dos/line_rules.h"

// The speed kernels are written with the compiler's vector intrinsics; a
// processor without any here counts with the plain kernel.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LUMEKO_X86_KERNELS 1
#endif
// Every 64-bit ARM processor has NEON. A 32-bit one (armhf) may lack it, so
// there the NEON code alone is built for it and runs only where the
// processor says it has it; a soft-float build has no vector registers.
#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#include <arm_neon.h>
#define LUMEKO_NEON_KERNEL 1
#define LUMEKO_NEON_TARGET
#elif defined(__arm__) && defined(__GNUC__) && !defined(__clang__) && defined(__ARM_FP)
#include <arm_neon.h>
#define LUMEKO_NEON_KERNEL 1
#define LUMEKO_NEON_TARGET [[gnu::target("fpu=neon")]]
#endif

#include "platform/system.h"

namespace lumeko {

namespace {

constexpr std::size_t kChunk = 64;  // one bit per byte in a 64-bit mask
constexpr auto kLongest = static_cast<std::ptrdiff_t>(kLongestText);

// Where a chunk's CRs and LFs are, bit i for byte i, and whether it holds a
// NUL or a Ctrl-Z.
struct ChunkMasks {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t rare;  // not zero when there is either
};

int highest_bit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }

// A stretch is 4 KiB looked at as a whole: its CRs counted, and one answer
// to "is anything in it unusual". Byte p[-1] must be readable: an LF is
// usual only right after a CR.
constexpr std::size_t kStretch = 4096;
struct StretchResult {
    std::uint64_t crs;
    bool usual;
};

// Where the last CR of a stretch that has one is.
template <typename Classify>
[[gnu::always_inline]] inline std::size_t last_cr_in_stretch(const unsigned char* p) {
    for (std::size_t at = kStretch - kChunk;; at -= kChunk) {
        const std::uint64_t cr = Classify::masks(p + at).cr;
        if (cr != 0) return at + static_cast<std::size_t>(highest_bit(cr));
    }
}

// Each speed kernel is a way of taking a chunk's masks and of scanning a
// stretch; the loops around them are shared. A kernel for another
// processor is one more pair beside these, an entry in passes_of and a
// test in available_scan_kernels.
#ifdef LUMEKO_X86_KERNELS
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
};

// SSE2 and AVX2 alike: per byte lane, count the CRs and keep the minimum of
// the bytes made zero by a NUL, a Ctrl-Z or an LF without a CR before it. A
// lane takes at most one CR per piece, and its count must stay under 256:
// a stretch is 128 pieces of AVX2 but 256 of SSE2, so SSE2 sums its counts
// after each half. (Empty lines, or lines of 14 bytes, put every CR in the
// same lane.)
struct Sse2Stretch {
    static StretchResult scan(const unsigned char* p) {
        const __m128i cr = _mm_set1_epi8(static_cast<char>(kCR));
        const __m128i lf = _mm_set1_epi8(static_cast<char>(kLF));
        const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
        __m128i sums = _mm_setzero_si128();
        __m128i lowest = _mm_set1_epi8(-1);
        for (std::size_t half = 0; half < kStretch; half += kStretch / 2) {
            __m128i counts = _mm_setzero_si128();
            // Unrolled, the loads of one piece overlap the sums of the last.
#pragma GCC unroll 4
            for (std::size_t at = half; at < half + kStretch / 2; at += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
                const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 1));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, cr));
                const __m128i nul_or_ctrl_z = _mm_min_epu8(v, _mm_xor_si128(v, ctrl_z));
                const __m128i lone_lf = _mm_or_si128(_mm_xor_si128(v, lf), _mm_cmpeq_epi8(before, cr));
                lowest = _mm_min_epu8(lowest, _mm_min_epu8(nul_or_ctrl_z, lone_lf));
            }
            sums = _mm_add_epi64(sums, _mm_sad_epu8(counts, _mm_setzero_si128()));
        }
        const auto crs = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        const bool usual = _mm_movemask_epi8(_mm_cmpeq_epi8(lowest, _mm_setzero_si128())) == 0;
        return {crs, usual};
    }
};

struct Avx2Stretch {
    [[gnu::target("avx2")]] static StretchResult scan(const unsigned char* p) {
        const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCR));
        const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLF));
        const __m256i ctrl_z = _mm256_set1_epi8(static_cast<char>(kCtrlZ));
        __m256i counts = _mm256_setzero_si256();
        __m256i lowest = _mm256_set1_epi8(-1);
        // Unrolled, the loads of one piece overlap the sums of the last.
#pragma GCC unroll 4
        for (std::size_t at = 0; at < kStretch; at += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at - 1));
            counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v, cr));
            const __m256i nul_or_ctrl_z = _mm256_min_epu8(v, _mm256_xor_si256(v, ctrl_z));
            const __m256i lone_lf = _mm256_or_si256(_mm256_xor_si256(v, lf), _mm256_cmpeq_epi8(before, cr));
            lowest = _mm256_min_epu8(lowest, _mm256_min_epu8(nul_or_ctrl_z, lone_lf));
        }
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        const auto crs = static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves)) +
                         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
        const bool usual = _mm256_movemask_epi8(_mm256_cmpeq_epi8(lowest, _mm256_setzero_si256())) == 0;
        return {crs, usual};
    }
};
#endif

#ifdef LUMEKO_NEON_KERNEL
// NEON has no instruction that gathers one bit per byte, so each matching
// byte keeps a bit of its own (1 to 128 over each 8 bytes) and rounds of
// pairwise sums fold the pieces together: the CRs' bits and the LFs' go
// through the same three rounds, one 64-bit half each at the end.
struct NeonMasks {
    LUMEKO_NEON_TARGET static uint8x16_t pairwise(uint8x16_t a, uint8x16_t b) {
#ifdef __aarch64__
        return vpaddq_u8(a, b);
#else
        return vcombine_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)), vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
#endif
    }
    // Byte i of each 8 is bit i where it matches.
    LUMEKO_NEON_TARGET static uint8x16_t bits_of(uint8x16_t v, uint8x16_t byte) {
        return vandq_u8(vceqq_u8(v, byte), vreinterpretq_u8_u64(vdupq_n_u64(0x8040201008040201ULL)));
    }
    LUMEKO_NEON_TARGET static ChunkMasks masks(const unsigned char* p) {
        const uint8x16_t cr = vdupq_n_u8(kCR);
        const uint8x16_t lf = vdupq_n_u8(kLF);
        const uint8x16_t ctrl_z = vdupq_n_u8(kCtrlZ);
        const uint8x16_t v0 = vld1q_u8(p);
        const uint8x16_t v1 = vld1q_u8(p + 16);
        const uint8x16_t v2 = vld1q_u8(p + 32);
        const uint8x16_t v3 = vld1q_u8(p + 48);
        const uint8x16_t crs = pairwise(pairwise(bits_of(v0, cr), bits_of(v1, cr)),
                                        pairwise(bits_of(v2, cr), bits_of(v3, cr)));
        const uint8x16_t lfs = pairwise(pairwise(bits_of(v0, lf), bits_of(v1, lf)),
                                        pairwise(bits_of(v2, lf), bits_of(v3, lf)));
        const uint64x2_t both = vreinterpretq_u64_u8(pairwise(crs, lfs));
        // A NUL or a Ctrl-Z leaves a zero byte: only whether there is one.
        const uint8x16_t lowest =
            vminq_u8(vminq_u8(vminq_u8(v0, veorq_u8(v0, ctrl_z)), vminq_u8(v1, veorq_u8(v1, ctrl_z))),
                     vminq_u8(vminq_u8(v2, veorq_u8(v2, ctrl_z)), vminq_u8(v3, veorq_u8(v3, ctrl_z))));
        const uint8x16_t rare = vceqq_u8(lowest, vdupq_n_u8(0));
        const uint8x8_t rare_half = vorr_u8(vget_low_u8(rare), vget_high_u8(rare));
        return {vgetq_lane_u64(both, 0), vgetq_lane_u64(both, 1), vget_lane_u64(vreinterpret_u64_u8(rare_half), 0)};
    }
};

// As Sse2Stretch, and for the same reason in two halves: a stretch is 256
// pieces of 16 bytes, one more CR than a byte lane can count.
struct NeonStretch {
    LUMEKO_NEON_TARGET static std::uint64_t sum_of_bytes(uint8x16_t counts) {
#ifdef __aarch64__
        return vaddlvq_u8(counts);
#else
        const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(counts)));
        return vgetq_lane_u64(sums, 0) + vgetq_lane_u64(sums, 1);
#endif
    }
    LUMEKO_NEON_TARGET static bool has_zero_byte(uint8x16_t v) {
#ifdef __aarch64__
        return vminvq_u8(v) == 0;
#else
        uint8x8_t m = vmin_u8(vget_low_u8(v), vget_high_u8(v));
        m = vpmin_u8(m, m);
        m = vpmin_u8(m, m);
        m = vpmin_u8(m, m);
        return vget_lane_u8(m, 0) == 0;
#endif
    }
    LUMEKO_NEON_TARGET static StretchResult scan(const unsigned char* p) {
        const uint8x16_t cr = vdupq_n_u8(kCR);
        const uint8x16_t lf = vdupq_n_u8(kLF);
        const uint8x16_t ctrl_z = vdupq_n_u8(kCtrlZ);
        std::uint64_t crs = 0;
        uint8x16_t lowest = vdupq_n_u8(0xff);
        for (std::size_t half = 0; half < kStretch; half += kStretch / 2) {
            uint8x16_t counts = vdupq_n_u8(0);
            // Unrolled, the loads of one piece overlap the sums of the last.
#pragma GCC unroll 4
            for (std::size_t at = half; at < half + kStretch / 2; at += 16) {
                const uint8x16_t v = vld1q_u8(p + at);
                const uint8x16_t before = vld1q_u8(p + at - 1);
                counts = vsubq_u8(counts, vceqq_u8(v, cr));
                const uint8x16_t nul_or_ctrl_z = vminq_u8(v, veorq_u8(v, ctrl_z));
                const uint8x16_t lone_lf = vorrq_u8(veorq_u8(v, lf), vceqq_u8(before, cr));
                lowest = vminq_u8(lowest, vminq_u8(nul_or_ctrl_z, lone_lf));
            }
            crs += sum_of_bytes(counts);
        }
        return {crs, !has_zero_byte(lowest)};
    }
};
#endif

// The counter's state while it runs over whole chunks, in the form the
// loop wants: the last line-ending CR is at index `last_cr` of the block
// (negative when it came in an earlier block).
struct ChunkRun {
    std::uint64_t lines;
    std::uint64_t offset;  // file offset of the block
    bool after_cr;         // the byte before the next chunk is a line-ending CR
    std::ptrdiff_t last_cr;
};

// Counts whole chunks while they are ordinary: no NUL or Ctrl-Z, every LF
// right after a CR, and no line that could reach the length limit. Returns
// the index of the first chunk it did not take. Apart from the one test for
// all the rare cases, nothing here depends on where the CRs fall, so lines
// of any length run at the same speed.
template <typename Classify>
[[gnu::always_inline]] inline std::size_t run_chunks(const unsigned char* p, std::size_t i, std::size_t size,
                                                     ChunkRun& run, LineEndTable& table) {
    std::uint64_t carry = run.after_cr ? 1 : 0;
    std::ptrdiff_t last_cr = run.last_cr;
    std::uint64_t lines = run.lines;
    std::uint64_t due = table.next_due();
    for (; size - i >= kChunk; i += kChunk) {
        const auto at = static_cast<std::ptrdiff_t>(i);
        const ChunkMasks m = Classify::masks(p + i);
        // A LF not right after a line-ending CR is text, and makes a CR
        // straight after it text as well. A line touching this chunk is at
        // most `reach` long; near the limit the exact rules decide.
        const std::ptrdiff_t reach = at + static_cast<std::ptrdiff_t>(kChunk) - (last_cr + 1);
        if ((m.rare | (m.lf & ~((m.cr << 1) | carry)) | (reach > kLongest)) != 0) break;
        lines += static_cast<std::uint64_t>(__builtin_popcountll(m.cr));
        // The last CR moves only when the chunk has one; by mask rather
        // than by branch, which would guess wrong on every few lines.
        const std::uint64_t moved = 0 - std::uint64_t{m.cr != 0};
        const auto highest = static_cast<std::uint64_t>(at + highest_bit(m.cr | 1));
        last_cr = static_cast<std::ptrdiff_t>((highest & moved) | (static_cast<std::uint64_t>(last_cr) & ~moved));
        if (lines >= due) {
            // Only a chunk with a CR gets here: lines was below due before it.
            table.note({lines, run.offset + highest});
            due = table.next_due();
        }
        carry = m.cr >> 63;
    }
    run.after_cr = carry != 0;
    run.last_cr = last_cr;
    run.lines = lines;
    return i;
}

#ifdef LUMEKO_X86_KERNELS
// The stretch's CRs and whether it is usual; `last_cr` is set to the index
// of its last CR when it has one.
StretchResult scan_sse2_stretch(const unsigned char* p, std::size_t& last_cr) {
    const StretchResult r = Sse2Stretch::scan(p);
    if (r.usual && r.crs != 0) last_cr = last_cr_in_stretch<Sse2Masks>(p);
    return r;
}

[[gnu::target("avx2,lzcnt")]] StretchResult scan_avx2_stretch(const unsigned char* p, std::size_t& last_cr) {
    const StretchResult r = Avx2Stretch::scan(p);
    if (r.usual && r.crs != 0) last_cr = last_cr_in_stretch<Avx2Masks>(p);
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
#endif

#ifdef LUMEKO_NEON_KERNEL
LUMEKO_NEON_TARGET StretchResult scan_neon_stretch(const unsigned char* p, std::size_t& last_cr) {
    const StretchResult r = NeonStretch::scan(p);
    if (r.usual && r.crs != 0) last_cr = last_cr_in_stretch<NeonMasks>(p);
    return r;
}

LUMEKO_NEON_TARGET std::size_t run_neon_chunks(const unsigned char* p, std::size_t i, std::size_t size,
                                               ChunkRun& run, LineEndTable& table) {
    return run_chunks<NeonMasks>(p, i, size, run, table);
}
#endif

}  // namespace

// A speed kernel as the counter calls it.
struct ScanPasses {
    std::size_t (*run_chunks)(const unsigned char* p, std::size_t i, std::size_t size, ChunkRun& run,
                              LineEndTable& table);
    StretchResult (*scan_stretch)(const unsigned char* p, std::size_t& last_cr);
};

namespace {

#ifdef LUMEKO_X86_KERNELS
constexpr ScanPasses kSse2Passes{run_sse2_chunks, scan_sse2_stretch};
constexpr ScanPasses kAvx2Passes{run_avx2_chunks, scan_avx2_stretch};
#endif
#ifdef LUMEKO_NEON_KERNEL
constexpr ScanPasses kNeonPasses{run_neon_chunks, scan_neon_stretch};
#endif

// Ties each kernel to its code; nothing for `plain`, which is scan_bytes
// alone, nor for a kernel this build lacks.
const ScanPasses* passes_of(ScanKernel kernel) {
    switch (kernel) {
#ifdef LUMEKO_X86_KERNELS
        case ScanKernel::sse2: return &kSse2Passes;
        case ScanKernel::avx2: return &kAvx2Passes;
#endif
#ifdef LUMEKO_NEON_KERNEL
        case ScanKernel::neon: return &kNeonPasses;
#endif
        default: return nullptr;
    }
}

}  // namespace

namespace {

// A stretch of nothing but NULs. Word by word; memcpy keeps it within the
// rules of aliasing, and the compiler makes plain loads of it.
bool all_nul(const unsigned char* p) {
    std::uint64_t any = 0;
    for (std::size_t at = 0; at < kStretch; at += sizeof any) {
        std::uint64_t word;
        std::memcpy(&word, p + at, sizeof word);
        any |= word;
    }
    return any == 0;
}

}  // namespace

// ---- the table of line ends ------------------------------------------

void LineEndTable::clear() {
    size_ = 0;
    stride_ = 1;
    next_due_ = 1;
}

void LineEndTable::note(const LineEnd& end) {
    if (size_ == kCapacity) {
        // Full: every other entry goes, and entries come half as often.
        for (std::size_t i = 1; i < kCapacity; i += 2) ends_[i / 2] = ends_[i];
        size_ = kCapacity / 2;
        stride_ *= 2;
    }
    ends_[size_++] = end;
    next_due_ = end.lines + stride_;
}

const LineEnd* LineEndTable::last_at_or_before(std::uint64_t lines) const {
    const LineEnd* after = std::upper_bound(ends_.data(), ends_.data() + size_, lines,
                                            [](std::uint64_t n, const LineEnd& end) { return n < end.lines; });
    return after == ends_.data() ? nullptr : after - 1;
}

// ---- the kernels -----------------------------------------------------

std::vector<ScanKernel> available_scan_kernels() {
    std::vector<ScanKernel> kernels{ScanKernel::plain};
#ifdef LUMEKO_X86_KERNELS
    // Also from a static initializer, before the library has looked.
    __builtin_cpu_init();
    kernels.push_back(ScanKernel::sse2);  // every x86-64 processor has it
    if (__builtin_cpu_supports("avx2")) kernels.push_back(ScanKernel::avx2);
#endif
#ifdef LUMEKO_NEON_KERNEL
    if (platform::processor_has_neon()) kernels.push_back(ScanKernel::neon);
#endif
    return kernels;
}

ScanKernel best_scan_kernel() { return available_scan_kernels().back(); }

const char* kernel_name(ScanKernel kernel) {
    switch (kernel) {
        case ScanKernel::plain: return "plain";
        case ScanKernel::sse2: return "sse2";
        case ScanKernel::avx2: return "avx2";
        case ScanKernel::neon: return "neon";
    }
    return "?";
}

// ---- the counter ------------------------------------------------------

LineCounter::LineCounter(LineEndTable& table, ScanKernel kernel) : table_(table), passes_(passes_of(kernel)) {
    table_.clear();
}

void LineCounter::end_line(std::uint64_t cr_offset) {
    ++lines_;
    line_length_ = 0;
    in_line_ = false;
    if (lines_ >= table_.next_due()) table_.note({lines_, cr_offset});
}

// Where read_line would fail: the line after those already counted.
void LineCounter::fail_too_long() const {
    fail("line " + std::to_string(lines_ + 1) + " is " + std::to_string(kLongestText + 1) + " bytes or longer");
}

// The line rules one byte at a time, exactly as read_line applies them.
bool LineCounter::scan_bytes(const unsigned char* p, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        switch (rule_.step(p[i])) {
            case ByteRole::end_of_data: return false;
            case ByteRole::line_end: end_line(offset_ + i); break;
            case ByteRole::line_end_tail: break;
            case ByteRole::padding:
            case ByteRole::text:
                in_line_ = true;
                if (line_length_ == kLongestText) fail_too_long();
                ++line_length_;
                break;
        }
    }
    return true;
}

std::size_t LineCounter::scan_chunks(const ScanPasses& passes, const unsigned char* p, std::size_t from,
                                     std::size_t size) {
    if (rule_.after() == After::text_lf || size - from < kChunk) return from;
    // As if the line in progress followed a CR: it is all text so far.
    const std::ptrdiff_t line_start = static_cast<std::ptrdiff_t>(from) - static_cast<std::ptrdiff_t>(line_length_);
    ChunkRun run{lines_, offset_, rule_.after() == After::line_end_cr, line_start - 1};
    const std::size_t to = passes.run_chunks(p, from, size, run, table_);
    if (to == from) return from;
    // The line in progress starts after the last CR and the LF right after
    // it, if there is one.
    std::ptrdiff_t start = run.last_cr + 1;
    if (start >= static_cast<std::ptrdiff_t>(from) && start < static_cast<std::ptrdiff_t>(to) &&
        p[start] == kLF) {
        ++start;
    }
    lines_ = run.lines;
    rule_.set_after(run.after_cr ? After::line_end_cr : After::other);
    line_length_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(to) - start);
    // Whole chunks without a CR leave at least 63 text bytes in the line.
    in_line_ = line_length_ > 0;
    return to;
}

std::size_t LineCounter::scan_stretches(const ScanPasses& passes, const unsigned char* p, std::size_t from,
                                        std::size_t size) {
    std::size_t i = from;
    // Only where the byte before is known to the stretch (a text CR before
    // it would make its LF text) and where no line could reach the limit.
    while (i > 0 && size - i >= kStretch && rule_.after() != After::text_lf &&
           !(rule_.after() == After::other && p[i - 1] == kCR) && line_length_ + kStretch <= kLongestText) {
        std::size_t last_cr = 0;
        const StretchResult r = passes.scan_stretch(p + i, last_cr);
        const std::size_t end = i + kStretch;
        if (!r.usual) {
            if (!all_nul(p + i)) break;
            skip_nul_stretch();  // the loop's test keeps the line within the limit
            i = end;
            continue;
        }
        if (r.crs == 0) {
            line_length_ += kStretch - (p[i] == kLF ? 1 : 0);  // an LF here ends the CR before
            rule_.set_after(After::other);
        } else {
            const std::size_t last = i + last_cr;
            std::size_t start = last + 1;
            if (start < end && p[start] == kLF) ++start;
            line_length_ = end - start;
            rule_.set_after(last == end - 1 ? After::line_end_cr : After::other);
            if (lines_ + r.crs >= table_.next_due()) table_.note({lines_ + r.crs, offset_ + last});
        }
        lines_ += r.crs;
        in_line_ = line_length_ > 0;
        i = end;
    }
    return i;
}

bool LineCounter::scan_fast(const ScanPasses& passes, const unsigned char* p, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        i = scan_stretches(passes, p, i, size);
        if (i == size) break;
        // What the stretches could not take, a stretch's worth chunk by
        // chunk (only the first chunk at the start of a block, where the
        // byte before is out of reach), and what the chunks could not take,
        // byte by byte.
        const std::size_t span = i == 0 ? kChunk : kStretch;
        const std::size_t stop = size - i < span ? size : i + span;
        while (i < stop) {
            i = scan_chunks(passes, p, i, stop);
            const std::size_t to = stop - i < kChunk ? stop : i + kChunk;
            if (!scan_bytes(p, i, to)) return false;
            i = to;
        }
    }
    return true;
}

// The plain kernel: byte by byte, but for stretches of nothing but NULs,
// which a sparse tag file's holes are made of.
bool LineCounter::scan_plain(const unsigned char* p, std::size_t size) {
    std::size_t i = 0;
    while (size - i >= kStretch) {
        if (line_length_ + kStretch <= kLongestText && all_nul(p + i)) {
            skip_nul_stretch();
        } else if (!scan_bytes(p, i, i + kStretch)) {
            return false;
        }
        i += kStretch;
    }
    return scan_bytes(p, i, size);
}

// Padding all through: part of the line, which the caller has seen stays
// within the limit.
void LineCounter::skip_nul_stretch() {
    line_length_ += kStretch;
    rule_.set_after(After::other);
    in_line_ = true;
}

bool LineCounter::scan(const char* bytes, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (!(passes_ != nullptr ? scan_fast(*passes_, p, size) : scan_plain(p, size))) return false;
    offset_ += size;
    return true;
}

}  // namespace lumeko
