// SPDX-License-Identifier: MIT
// The line counter: the rules byte by byte, and around the speed kernels
// (line_scan_x86.cpp, line_scan_neon.cpp) the loops that hand them whole
// stretches and chunks and take back what they could not.
#include "dos/line_scan.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "dos/line_rules.h"
#include "dos/line_scan_kernels.h"
#include "platform/system.h"

namespace lumeko {

using scan::ChunkRun;
using scan::kChunk;
using scan::kStretch;
using scan::StretchResult;

namespace {

// Ties each kernel to its code; nothing for `plain`, which is scan_bytes
// alone, nor for a kernel this build lacks.
const scan::Passes* passes_of(ScanKernel kernel) {
    switch (kernel) {
#ifdef LUMEKO_X86_KERNELS
    case ScanKernel::sse2: return &scan::kSse2Passes;
    case ScanKernel::avx2: return &scan::kAvx2Passes;
#endif
#ifdef LUMEKO_NEON_KERNEL
    case ScanKernel::neon: return &scan::kNeonPasses;
#endif
    default: return nullptr;
    }
}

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
    next_due_ = end.taglines + stride_;
}

const LineEnd* LineEndTable::last_at_or_before(std::uint64_t taglines) const {
    const LineEnd* after = std::upper_bound(ends_.data(), ends_.data() + size_, taglines,
                                            [](std::uint64_t n, const LineEnd& end) { return n < end.taglines; });
    return after == ends_.data() ? nullptr : after - 1;
}

// ---- the kernels -----------------------------------------------------

std::vector<ScanKernel> available_scan_kernels() {
    std::vector<ScanKernel> kernels{ScanKernel::plain};
#ifdef LUMEKO_X86_KERNELS
    kernels.push_back(ScanKernel::sse2);  // every x86-64 processor has it
    if (platform::processor_has_avx2()) kernels.push_back(ScanKernel::avx2);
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

PlainLines short_plain_lines(ScanKernel kernel, const char* bytes, std::size_t size, bool after_cr,
                             std::size_t widest) {
    const scan::Passes* passes = passes_of(kernel);
    // Each line but a chunk's first is narrower than a chunk, and goes unmeasured.
    if (passes == nullptr || widest < kChunk) return {0, 0};
    return passes->plain_lines(reinterpret_cast<const unsigned char*>(bytes), size, after_cr, widest);
}

// ---- the counter ------------------------------------------------------

LineCounter::LineCounter(LineEndTable& table, ScanKernel kernel, std::uint64_t first_offset)
    : table_(table), passes_(passes_of(kernel)), offset_(first_offset) {
    table_.clear();
}

void LineCounter::end_line(std::uint64_t end_offset) {
    ++lines_;
    if (line_has_text_) {
        ++taglines_;
        if (taglines_ >= table_.next_due()) table_.note({taglines_, end_offset});
    }
    line_length_ = 0;
    line_has_text_ = false;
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
        case ByteRole::text: line_has_text_ = true; [[fallthrough]];
        case ByteRole::padding:
            if (line_length_ == kLongestText) fail_too_long();
            ++line_length_;
            break;
        }
    }
    return true;
}

std::size_t LineCounter::scan_chunks(const scan::Passes& passes, const unsigned char* p, std::size_t from,
                                     std::size_t size) {
    if (size - from < kChunk) return from;
    // The line in progress, all text and padding so far, starts right
    // after the last break.
    const std::ptrdiff_t line_start = static_cast<std::ptrdiff_t>(from) - static_cast<std::ptrdiff_t>(line_length_);
    ChunkRun run{lines_, taglines_, offset_, rule_.after_cr(), !line_has_text_, line_start - 1};
    const std::size_t to = passes.run_chunks(p, from, size, run, table_);
    if (to == from) return from;
    lines_ = run.lines;
    taglines_ = run.taglines;
    rule_.set_after_cr(run.after_cr);
    line_length_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(to) - (run.last_break + 1));
    line_has_text_ = !run.line_empty;
    return to;
}

std::size_t LineCounter::scan_stretches(const scan::Passes& passes, const unsigned char* p, std::size_t from,
                                        std::size_t size) {
    std::size_t i = from;
    // Only where the byte before is in the block (an LF after a CR is no
    // line end of its own) and where no line could reach the limit.
    while (i > 0 && size - i >= kStretch && line_length_ + kStretch <= kLongestText) {
        std::size_t last_break = 0;
        const StretchResult r = passes.scan_stretch(p + i, last_break);
        const std::size_t end = i + kStretch;
        if (!r.usual) {
            if (!all_nul(p + i)) break;
            skip_nul_stretch();  // the loop's test keeps the line within the limit
            i = end;
            continue;
        }
        std::uint64_t empty_ends = r.empty_ends;
        // The kernel takes a line end right after a CR or an LF for the end
        // of an empty line, so it judges the stretch's first byte by the one
        // before it. After a line of NULs alone that byte is a NUL, yet the
        // line is empty all the same.
        if (!line_has_text_ && p[i - 1] == kNul && (p[i] == kCR || p[i] == kLF)) ++empty_ends;
        const std::uint64_t taglines = taglines_ + (r.ends - empty_ends);
        if (r.ends == 0) {
            line_length_ += kStretch - (p[i] == kLF ? 1 : 0);  // an LF here ends the CR before
            rule_.set_after_cr(false);
        } else {
            const std::size_t last = i + last_break;
            line_length_ = end - (last + 1);
            rule_.set_after_cr(p[end - 1] == kCR);
            if (taglines >= table_.next_due()) {
                // The table wants the byte that ends the line: the CR of a
                // CR LF.
                const std::size_t ending = p[last] == kLF && p[last - 1] == kCR ? last - 1 : last;
                table_.note({taglines, offset_ + ending});
            }
        }
        lines_ += r.ends;
        taglines_ = taglines;
        // No NUL here: the line in progress has text if it has a byte.
        line_has_text_ = line_length_ > 0;
        i = end;
    }
    return i;
}

bool LineCounter::scan_fast(const scan::Passes& passes, const unsigned char* p, std::size_t size) {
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
// within the limit, but no text of it.
void LineCounter::skip_nul_stretch() {
    line_length_ += kStretch;
    rule_.set_after_cr(false);
}

bool LineCounter::scan(const char* bytes, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (!(passes_ != nullptr ? scan_fast(*passes_, p, size) : scan_plain(p, size))) return false;
    offset_ += size;
    return true;
}

}  // namespace lumeko
