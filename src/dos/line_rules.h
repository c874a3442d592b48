// SPDX-License-Identifier: MIT
#pragma once
// The DOS line rules of a tag file, in the one place that read_line and the
// line counter both take them from: a CR ends a line and an LF right after
// it belongs to that line end; an LF anywhere else is text, and so is a CR
// straight after such an LF (a Unix line end), so a file with LF-only line
// ends is one single line. NULs are padding and never text; Ctrl-Z ends the
// data.

#include <cstddef>

namespace lumeko {

inline constexpr unsigned char kCR = 0x0D;
inline constexpr unsigned char kLF = 0x0A;
inline constexpr unsigned char kCtrlZ = 0x1A;  // DOS end of the data: nothing after it is read
inline constexpr unsigned char kNul = 0x00;

// Bytes a line may hold and still be read whole, NULs included, so that a
// tag file of endless NULs (or /dev/zero) fails instead of being read for
// ever; one more is a failure.
inline constexpr std::size_t kLongestText = 32766;

// What one byte is to the line it falls in.
enum class ByteRole : unsigned char {
    text,
    padding,        // a NUL: kept out of the text
    line_end,       // the CR that ends the line
    line_end_tail,  // the LF of a CR LF line end
    end_of_data,    // Ctrl-Z
};

// Follows the rules byte by byte: all they need to know is the kind of the
// byte before.
class LineRule {
public:
    enum class After : unsigned char { other, line_end_cr, text_lf };

    ByteRole step(unsigned char byte) {
        if (byte == kCtrlZ) return ByteRole::end_of_data;
        if (byte == kCR && after_ != After::text_lf) {
            after_ = After::line_end_cr;
            return ByteRole::line_end;
        }
        if (byte == kLF && after_ == After::line_end_cr) {
            after_ = After::other;
            return ByteRole::line_end_tail;
        }
        after_ = byte == kLF ? After::text_lf : After::other;
        return byte == kNul ? ByteRole::padding : ByteRole::text;
    }

    After after() const { return after_; }
    void set_after(After after) { after_ = after; }

private:
    After after_ = After::other;
};

}  // namespace lumeko
