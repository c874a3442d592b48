// SPDX-License-Identifier: MIT
#pragma once
// UTF-16, as Windows editors save a file they call "Unicode": turned into
// UTF-8 a block at a time, so the rest of the program reads such a file as
// one saved as UTF-8, and a reader that passes over a file once needs no
// copy of it. And the marks a text file may start with, which say how it
// was saved.

#include <cstddef>
#include <string_view>

namespace lumeko {

enum class Utf16Order { little_endian, big_endian };

enum class ByteOrderMark {
    none,
    utf8,                 // EF BB BF
    utf16_little_endian,  // FF FE
    utf16_big_endian,     // FE FF
    utf32,                // FF FE 00 00, which starts as UTF-16's does
};

// The longest mark, in bytes: that many of the file's first bytes decide.
inline constexpr std::size_t kLongestByteOrderMark = 4;
// The mark the file's first bytes start with: `first` holds its first
// kLongestByteOrderMark bytes, or all of a shorter file.
ByteOrderMark byte_order_mark_of(std::string_view first);
// Whether these first bytes (fewer than kLongestByteOrderMark) could still
// become a longer mark than they make now: with a pipe that hands bytes over
// one at a time, the reader waits for more before it decides.
bool could_grow_into_a_mark(std::string_view first);
std::size_t length_of(ByteOrderMark mark);

// UTF-16 of one byte order into UTF-8, block by block. A byte left over at
// the end of a block (an odd count) and a high surrogate at its end wait
// for the next one. A surrogate without its partner, U+FFFE (a byte order
// mark read the wrong way round) and an odd last byte each become U+FFFD;
// U+FEFF inside the text is an ordinary character (one that shows nothing),
// and so is U+0000, which the line rules then drop.
class Utf16Decoder {
public:
    explicit Utf16Decoder(Utf16Order order) : order_(order) {}

    // The most UTF-8 bytes decode writes for `size` bytes of UTF-16.
    static constexpr std::size_t most_written(std::size_t size) { return (size + 1) / 2 * 3 + 3; }
    static constexpr std::size_t kMostFinished = 6;

    // The UTF-8 of `in` into `out` (room for most_written(size) bytes),
    // as far as what the block holds whole; returns the bytes written.
    std::size_t decode(const char* in, std::size_t size, char* out);
    // At the end of the data: U+FFFD for a high surrogate still waiting and
    // another for an odd byte; returns the bytes written (at most
    // kMostFinished).
    std::size_t finish(char* out);

private:
    Utf16Order order_;
    int odd_byte_ = -1;       // the first byte of a unit whose second is to come
    char16_t high_half_ = 0;  // a high surrogate waiting for its low one
};

// A file saved as UTF-16 without a mark, as far as its first bytes show:
// the first 64 of them (or all, for a file of 4 to 63 bytes), 0x00 at every
// odd offset (little-endian, the zero high bytes of Latin text) or at every
// even one (big-endian). Nothing to say for a file of fewer than 4 bytes,
// or for one that is not so.
enum class Utf16Look { not_utf16, little_endian, big_endian };
Utf16Look looks_like_utf16_without_bom(std::string_view first_bytes);
// How many of a file's first bytes that look takes.
inline constexpr std::size_t kUtf16LookBytes = 64;

}  // namespace lumeko
