// SPDX-License-Identifier: MIT
#pragma once
// Counting a tag file's taglines at the speed of the disk. Sysops keep tag
// files of hundreds of megabytes, and the counting pass must agree exactly
// with read_line, so the counter applies the same line rules, but (on a
// processor with a speed kernel) 64 bytes at a time. A tagline is a line
// with text in it: the blank lines an editor leaves between groups or at
// the end are no taglines. Where a chunk holds only text, CRs and LFs, a
// tagline ends at each CR or LF that comes right after a text byte, and
// only there: one right after another CR or LF ends an empty line or is
// the LF of a CR LF. So the CR LF files of DOS and the LF files of Unix
// count at the same speed, blank lines or not. Every line end is counted as
// well, so a line too long is named by its line in the file, as an editor
// numbers it. A chunk holding anything else (a NUL, a Ctrl-Z, or a line
// near the length limit) is redone byte by byte under the full rules.
//
// On the way, the counter remembers some line ends in a small table, so the
// fetch pass can start near the chosen tagline instead of at the top.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dos/line_rules.h"

namespace lumeko {

// The instruction sets the counter can look at many bytes at once with.
// `plain` is the line rules byte by byte, on any processor; each other one
// reaches the same answers 64 bytes at a time where the bytes are ordinary:
// SSE2 and AVX2 on x86-64, NEON on ARM.
enum class ScanKernel : unsigned char { plain, sse2, avx2, neon };

// The kernels this build can run on this processor: `plain` first, the
// fastest last.
std::vector<ScanKernel> available_scan_kernels();
// The fastest of them, which the tag file's counting pass uses.
ScanKernel best_scan_kernel();
const char* kernel_name(ScanKernel kernel);

struct LineEnd {
    std::uint64_t taglines;    // taglines ended so far, this line's included
    std::uint64_t end_offset;  // file offset of the CR or lone LF that ends this line
};

// Some of a file's line ends, at least N taglines apart, in a table that
// never grows: when it is full, every other entry goes and N doubles. The
// counter offers line ends where it can see them cheaply, so entries are N
// taglines apart or a little more.
class LineEndTable {
public:
    static constexpr std::size_t kCapacity = 4096;

    // Only the entries taken are ever read, so the 64 KiB are left as they
    // come: zeroing them would cost a small run more than its whole count.
    LineEndTable() {}
    void clear();
    // The table takes the next line end with this many taglines or more.
    std::uint64_t next_due() const { return next_due_; }
    // Takes a line end with next_due() taglines or more.
    void note(const LineEnd& end);
    // The last entry with at most `taglines`, or nullptr.
    const LineEnd* last_at_or_before(std::uint64_t taglines) const;

private:
    std::array<LineEnd, kCapacity> ends_;
    std::size_t size_ = 0;
    std::uint64_t stride_ = 1;
    std::uint64_t next_due_ = 1;
};

// A run of short lines of printable ASCII from a line start on, as the
// tag file check passes them without a word: each of 1 to `widest` bytes,
// the first no space, ended by a CR, an LF or a CR LF. `after_cr`: the byte
// before `bytes` is a CR, so an LF first is the tail of its CR LF. The
// speed kernels look at whole chunks, so the run stops short of the end of
// the bytes, and at the first line that is not of it; the plain kernel
// takes none (the check goes over the lines itself).
struct PlainLines {
    std::size_t end;      // the start of the first line not taken
    std::uint64_t lines;  // the lines taken, each ended
};
PlainLines short_plain_lines(ScanKernel kernel, const char* bytes, std::size_t size, bool after_cr, std::size_t widest);

// What a kernel other than `plain` brings: its whole-chunk and stretch
// passes (line_scan_kernels.h).
namespace scan {
struct Passes;
}

// Follows the line rules through a file handed over in blocks of any size.
class LineCounter {
public:
    // The first block handed over starts at file offset `first_offset`
    // (past a byte-order mark, say). Clears `table`. `kernel` is one of
    // available_scan_kernels().
    explicit LineCounter(LineEndTable& table, ScanKernel kernel = best_scan_kernel(), std::uint64_t first_offset = 0);

    // Scans the next bytes of the file. Returns false when a Ctrl-Z has
    // ended the data: nothing after it is looked at, and no further block
    // may be given. Throws RunFailure at a line of more than kLongestText
    // bytes, where read_line would fail.
    bool scan(const char* bytes, std::size_t size);

    // The taglines, the lines with text, that read_line would give from the
    // start of the file to the end of what has been scanned, a last line
    // without line end included.
    std::uint64_t taglines() const { return taglines_ + (line_has_text_ ? 1 : 0); }

private:
    bool scan_fast(const scan::Passes& passes, const unsigned char* bytes, std::size_t size);
    std::size_t scan_stretches(const scan::Passes& passes, const unsigned char* bytes, std::size_t from,
                               std::size_t size);
    std::size_t scan_chunks(const scan::Passes& passes, const unsigned char* bytes, std::size_t from, std::size_t size);
    bool scan_bytes(const unsigned char* bytes, std::size_t from, std::size_t to);
    void end_line(std::uint64_t end_offset);
    bool scan_plain(const unsigned char* p, std::size_t size);
    void skip_nul_stretch();
    [[noreturn]] void fail_too_long() const;

    LineEndTable& table_;
    const scan::Passes* passes_;   // none for the plain kernel
    std::uint64_t offset_ = 0;     // file offset of the block being scanned
    std::uint64_t lines_ = 0;      // line ends passed, for the sysop to find a line by
    std::uint64_t taglines_ = 0;   // those of them that end a line with text
    LineRule rule_;                // knows whether the byte before the next one is a CR
    std::size_t line_length_ = 0;  // bytes of the line in progress, NULs included
    bool line_has_text_ = false;   // the line in progress has a byte other than a NUL
};

}  // namespace lumeko
