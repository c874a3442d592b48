// SPDX-License-Identifier: MIT
// The line counter's kernel for ARM's NEON: on every 64-bit processor, and
// on a 32-bit one only where it says it has NEON, so there each function
// asks for NEON itself and the rest of the program runs on any armhf.
#include "dos/line_scan_kernels.h"

#ifdef LUMEKO_NEON_KERNEL
#include <arm_neon.h>

#ifdef __aarch64__
#define LUMEKO_NEON_TARGET
#else
#define LUMEKO_NEON_TARGET [[gnu::target("fpu=neon")]]
#endif

namespace lumeko {
namespace scan {

namespace {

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
    // Of the 64 bytes in four pieces: bit i of the first lane where byte i
    // is a CR, of the second where it is an LF.
    LUMEKO_NEON_TARGET static uint64x2_t break_bits(uint8x16_t v0, uint8x16_t v1, uint8x16_t v2, uint8x16_t v3) {
        const uint8x16_t cr = vdupq_n_u8(kCR);
        const uint8x16_t lf = vdupq_n_u8(kLF);
        const uint8x16_t crs = pairwise(pairwise(bits_of(v0, cr), bits_of(v1, cr)),
                                        pairwise(bits_of(v2, cr), bits_of(v3, cr)));
        const uint8x16_t lfs = pairwise(pairwise(bits_of(v0, lf), bits_of(v1, lf)),
                                        pairwise(bits_of(v2, lf), bits_of(v3, lf)));
        return vreinterpretq_u64_u8(pairwise(crs, lfs));
    }
    LUMEKO_NEON_TARGET static ChunkMasks masks(const unsigned char* p) {
        const uint8x16_t ctrl_z = vdupq_n_u8(kCtrlZ);
        const uint8x16_t v0 = vld1q_u8(p);
        const uint8x16_t v1 = vld1q_u8(p + 16);
        const uint8x16_t v2 = vld1q_u8(p + 32);
        const uint8x16_t v3 = vld1q_u8(p + 48);
        const uint64x2_t both = break_bits(v0, v1, v2, v3);
        // A NUL or a Ctrl-Z leaves a zero byte: only whether there is one.
        const uint8x16_t lowest =
            vminq_u8(vminq_u8(vminq_u8(v0, veorq_u8(v0, ctrl_z)), vminq_u8(v1, veorq_u8(v1, ctrl_z))),
                     vminq_u8(vminq_u8(v2, veorq_u8(v2, ctrl_z)), vminq_u8(v3, veorq_u8(v3, ctrl_z))));
        const uint8x16_t rare = vceqq_u8(lowest, vdupq_n_u8(0));
        const uint8x8_t rare_half = vorr_u8(vget_low_u8(rare), vget_high_u8(rare));
        return {vgetq_lane_u64(both, 0), vgetq_lane_u64(both, 1), vget_lane_u64(vreinterpret_u64_u8(rare_half), 0)};
    }
    // Byte i of each 8 is bit i where it is no printable ASCII.
    LUMEKO_NEON_TARGET static uint8x16_t other_bits(uint8x16_t v) {
        const uint8x16_t printable = vandq_u8(vcgeq_u8(v, vdupq_n_u8(' ')), vcleq_u8(v, vdupq_n_u8(0x7E)));
        return vbicq_u8(vreinterpretq_u8_u64(vdupq_n_u64(0x8040201008040201ULL)), printable);
    }
    LUMEKO_NEON_TARGET static PlainMasks plain_masks(const unsigned char* p) {
        const uint8x16_t space = vdupq_n_u8(' ');
        const uint8x16_t v0 = vld1q_u8(p);
        const uint8x16_t v1 = vld1q_u8(p + 16);
        const uint8x16_t v2 = vld1q_u8(p + 32);
        const uint8x16_t v3 = vld1q_u8(p + 48);
        const uint8x16_t spaces = pairwise(pairwise(bits_of(v0, space), bits_of(v1, space)),
                                           pairwise(bits_of(v2, space), bits_of(v3, space)));
        const uint8x16_t others = pairwise(pairwise(other_bits(v0), other_bits(v1)),
                                           pairwise(other_bits(v2), other_bits(v3)));
        const uint64x2_t breaks = break_bits(v0, v1, v2, v3);
        const uint64x2_t rest = vreinterpretq_u64_u8(pairwise(spaces, others));
        return {vgetq_lane_u64(breaks, 0), vgetq_lane_u64(breaks, 1), vgetq_lane_u64(rest, 0), vgetq_lane_u64(rest, 1)};
    }
};

// As Sse2Stretch, and for the same reason in two halves: a stretch is 256
// pieces of 16 bytes, one more line end than a byte lane can count.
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
        std::uint64_t ends = 0;
        std::uint64_t empty_ends = 0;
        uint8x16_t lowest = vdupq_n_u8(0xff);
        for (std::size_t half = 0; half < kStretch; half += kStretch / 2) {
            uint8x16_t counts = vdupq_n_u8(0);
            uint8x16_t empties = vdupq_n_u8(0);
            // Unrolled, the loads of one piece overlap the sums of the last.
#pragma GCC unroll 4
            for (std::size_t at = half; at < half + kStretch / 2; at += 16) {
                const uint8x16_t v = vld1q_u8(p + at);
                const uint8x16_t before = vld1q_u8(p + at - 1);
                const uint8x16_t before_cr = vceqq_u8(before, cr);
                const uint8x16_t line_end = vorrq_u8(vceqq_u8(v, cr), vbicq_u8(vceqq_u8(v, lf), before_cr));
                const uint8x16_t after_break = vorrq_u8(before_cr, vceqq_u8(before, lf));
                counts = vsubq_u8(counts, line_end);
                empties = vsubq_u8(empties, vandq_u8(line_end, after_break));
                lowest = vminq_u8(lowest, vminq_u8(v, veorq_u8(v, ctrl_z)));
            }
            ends += sum_of_bytes(counts);
            empty_ends += sum_of_bytes(empties);
        }
        return {ends, empty_ends, !has_zero_byte(lowest)};
    }
};

LUMEKO_NEON_TARGET StretchResult scan_neon_stretch(const unsigned char* p, std::size_t& last_break) {
    const StretchResult r = NeonStretch::scan(p);
    if (r.usual && r.ends != 0) last_break = last_break_in_stretch<NeonMasks>(p);
    return r;
}

LUMEKO_NEON_TARGET std::size_t run_neon_chunks(const unsigned char* p, std::size_t i, std::size_t size, ChunkRun& run,
                                               LineEndTable& table) {
    return run_chunks<NeonMasks>(p, i, size, run, table);
}

LUMEKO_NEON_TARGET PlainLines neon_plain_lines(const unsigned char* p, std::size_t size, bool after_cr,
                                               std::size_t widest) {
    return run_plain_lines<NeonMasks>(p, size, after_cr, widest);
}

}  // namespace

const Passes kNeonPasses{run_neon_chunks, scan_neon_stretch, neon_plain_lines};

}  // namespace scan
}  // namespace lumeko
#endif
