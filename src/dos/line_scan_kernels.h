// SPDX-License-Identifier: MIT
#pragma once
// What the line counter (line_scan.cpp) and its speed kernels (one file per
// processor family: line_scan_x86.cpp, line_scan_neon.cpp) share: the
// shape of a chunk's and a stretch's answers, the loop over whole chunks
// that every kernel runs with its own way of classifying a chunk, and the
// kernels' entry points.

#include <cstddef>
#include <cstdint>

#include "dos/line_rules.h"
#include "dos/line_scan.h"

// The speed kernels are written with the compiler's vector intrinsics; a
// processor without any here counts with the plain kernel.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMEKO_X86_KERNELS 1
#endif
// Every 64-bit ARM processor has NEON. A 32-bit one (armhf) may lack it, so
// there the NEON code alone is built for it and runs only where the
// processor says it has it; a soft-float build has no vector registers.
#if (defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))) || \
    (defined(__arm__) && defined(__GNUC__) && !defined(__clang__) && defined(__ARM_FP))
#define LUMEKO_NEON_KERNEL 1
#endif

namespace lumeko {
namespace scan {

constexpr std::size_t kChunk = 64;  // one bit per byte in a 64-bit mask
constexpr auto kLongest = static_cast<std::ptrdiff_t>(kLongestText);

// Where a chunk's CRs and LFs are, bit i for byte i, and whether it holds a
// NUL or a Ctrl-Z.
struct ChunkMasks {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t rare;  // not zero when there is either
};

inline int highest_bit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }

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

// A speed kernel as the counter calls it: its way of classifying a chunk
// run through run_chunks, and its scan of a stretch. A kernel for another
// processor is one more file beside line_scan_x86.cpp and
// line_scan_neon.cpp, a Passes of its own, an entry in line_scan.cpp's
// passes_of and a test in available_scan_kernels.
struct Passes {
    std::size_t (*run_chunks)(const unsigned char* p, std::size_t i, std::size_t size, ChunkRun& run,
                              LineEndTable& table);
    StretchResult (*scan_stretch)(const unsigned char* p, std::size_t& last_cr);
};

#ifdef LUMEKO_X86_KERNELS
extern const Passes kSse2Passes;
extern const Passes kAvx2Passes;
#endif
#ifdef LUMEKO_NEON_KERNEL
extern const Passes kNeonPasses;
#endif

}  // namespace scan
}  // namespace lumeko
