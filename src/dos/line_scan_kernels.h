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

// A stretch is 4 KiB looked at as a whole: its line ends counted, and those
// of empty lines, and one answer to "does it hold a NUL or a Ctrl-Z". Byte
// p[-1] must be readable: an LF right after a CR is no line end of its own,
// and a line end right after a CR or an LF ends an empty line.
constexpr std::size_t kStretch = 4096;
struct StretchResult {
    std::uint64_t ends;
    std::uint64_t empty_ends;  // judged by the byte before, p[-1] included
    bool usual;                // neither a NUL nor a Ctrl-Z
};

// Where the last CR or LF of a stretch that has one is: the line in
// progress starts after it.
template <typename Classify>
[[gnu::always_inline]] inline std::size_t last_break_in_stretch(const unsigned char* p) {
    for (std::size_t at = kStretch - kChunk;; at -= kChunk) {
        const ChunkMasks m = Classify::masks(p + at);
        const std::uint64_t breaks = m.cr | m.lf;
        if (breaks != 0) return at + static_cast<std::size_t>(highest_bit(breaks));
    }
}

// The counter's state while it runs over whole chunks, in the form the
// loop wants: the last CR or LF is at index `last_break` of the block
// (negative when it came in an earlier block).
struct ChunkRun {
    std::uint64_t lines;
    std::uint64_t taglines;
    std::uint64_t offset;  // file offset of the block
    bool after_cr;         // the byte before the next chunk is a CR
    bool line_empty;       // the line the next chunk goes on with has no text yet
    std::ptrdiff_t last_break;
};

// Counts whole chunks while they are ordinary: no NUL or Ctrl-Z, and no line
// that could reach the length limit. Returns the index of the first chunk
// it did not take. Apart from the one test for the rare cases, nothing here
// depends on where the line ends fall, so lines of any length, ended in any
// way, run at the same speed.
template <typename Classify>
[[gnu::always_inline]] inline std::size_t run_chunks(const unsigned char* p, std::size_t i, std::size_t size,
                                                     ChunkRun& run, LineEndTable& table) {
    std::uint64_t carry = run.after_cr ? 1 : 0;
    std::uint64_t empty = run.line_empty ? 1 : 0;
    std::ptrdiff_t last_break = run.last_break;
    std::uint64_t lines = run.lines;
    std::uint64_t taglines = run.taglines;
    std::uint64_t due = table.next_due();
    for (; size - i >= kChunk; i += kChunk) {
        const auto at = static_cast<std::ptrdiff_t>(i);
        const ChunkMasks m = Classify::masks(p + i);
        // A line touching this chunk is at most `reach` long; near the
        // limit the exact rules decide.
        const std::ptrdiff_t reach = at + static_cast<std::ptrdiff_t>(kChunk) - (last_break + 1);
        if ((m.rare | static_cast<std::uint64_t>(reach > kLongest)) != 0) break;
        // Every CR ends a line, and so does every LF but the one of a CR LF.
        const std::uint64_t ends = m.cr | (m.lf & ~((m.cr << 1) | carry));
        // A line with text ends right after a text byte; a line end right
        // after a CR or an LF, or where the line so far is empty, ends an
        // empty line.
        const std::uint64_t breaks = m.cr | m.lf;
        const std::uint64_t tagline_ends = ends & ~((breaks << 1) | empty);
        lines += static_cast<std::uint64_t>(__builtin_popcountll(ends));
        taglines += static_cast<std::uint64_t>(__builtin_popcountll(tagline_ends));
        // The last break moves only when the chunk has one; by mask rather
        // than by branch, which would guess wrong on every few lines.
        const std::uint64_t moved = 0 - std::uint64_t{breaks != 0};
        const auto highest = static_cast<std::uint64_t>(at + highest_bit(breaks | 1));
        last_break = static_cast<std::ptrdiff_t>((highest & moved) | (static_cast<std::uint64_t>(last_break) & ~moved));
        if (taglines >= due) {
            // Only a chunk that ends a tagline gets here: taglines was below
            // due before it. The table wants the byte that ends the line.
            table.note({taglines, run.offset + static_cast<std::uint64_t>(at + highest_bit(tagline_ends))});
            due = table.next_due();
        }
        carry = m.cr >> 63;
        empty = breaks >> 63;
    }
    run.after_cr = carry != 0;
    run.line_empty = empty != 0;
    run.last_break = last_break;
    run.lines = lines;
    run.taglines = taglines;
    return i;
}

// Where a chunk's CRs, LFs and spaces are, and its bytes that are no
// printable ASCII (its CRs and LFs among them), bit i for byte i.
struct PlainMasks {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t space;
    std::uint64_t other;
};

// The bits below the lowest one set; all of them when none is.
inline std::uint64_t below_lowest(std::uint64_t mask) { return (mask & (0 - mask)) - 1; }

// short_plain_lines over whole chunks: a chunk's lines are judged all at
// once, and where one is not of the run, the lines ended before it are
// still taken. Only the first line end of a chunk can end a line wider
// than the chunk, so it alone is measured.
template <typename Classify>
[[gnu::always_inline]] inline PlainLines run_plain_lines(const unsigned char* p, std::size_t size, bool after_cr,
                                                         std::size_t widest) {
    std::uint64_t carry = after_cr ? 1 : 0;
    std::uint64_t lines = 0;
    std::size_t line_start = 0;  // of the line in progress
    for (std::size_t i = 0; size - i >= kChunk && i - line_start <= widest; i += kChunk) {
        const PlainMasks m = Classify::plain_masks(p + i);
        const std::uint64_t breaks = m.cr | m.lf;
        const std::uint64_t after_break = (breaks << 1) | std::uint64_t{i == line_start};
        const std::uint64_t ends = m.cr | (m.lf & ~((m.cr << 1) | carry));
        const std::uint64_t starts = after_break & ~breaks;
        // A byte of each line that is not of the run: one that is no
        // printable ASCII, the end of an empty line, a space first.
        std::uint64_t odd = (m.other & ~breaks) | (ends & after_break) | (starts & m.space);
        if (ends != 0) {
            const int first_end = __builtin_ctzll(ends);
            const std::uint64_t breaks_before = breaks & ((std::uint64_t{1} << first_end) - 1);
            const std::size_t first_start = breaks_before != 0
                                                ? i + static_cast<std::size_t>(highest_bit(breaks_before)) + 1
                                                : line_start;
            if (i + static_cast<std::size_t>(first_end) - first_start > widest) odd |= std::uint64_t{1} << first_end;
        }
        const std::uint64_t taken = below_lowest(odd);
        lines += static_cast<std::uint64_t>(__builtin_popcountll(ends & taken));
        const std::uint64_t breaks_taken = breaks & taken;
        if (breaks_taken != 0) line_start = i + static_cast<std::size_t>(highest_bit(breaks_taken)) + 1;
        if (odd != 0) break;
        carry = m.cr >> 63;
    }
    // A CR LF cut in two by the last chunk taken: its LF goes with its CR.
    if (line_start > 0 && line_start < size && p[line_start - 1] == kCR && p[line_start] == kLF) ++line_start;
    return {line_start, lines};
}

// A speed kernel as the counter calls it: its way of classifying a chunk
// run through run_chunks, and its scan of a stretch. A kernel for another
// processor is one more file beside line_scan_x86.cpp and
// line_scan_neon.cpp, a Passes of its own, an entry in line_scan.cpp's
// passes_of and a test in available_scan_kernels.
struct Passes {
    std::size_t (*run_chunks)(const unsigned char* p, std::size_t i, std::size_t size, ChunkRun& run,
                              LineEndTable& table);
    StretchResult (*scan_stretch)(const unsigned char* p, std::size_t& last_break);
    PlainLines (*plain_lines)(const unsigned char* p, std::size_t size, bool after_cr, std::size_t widest);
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
