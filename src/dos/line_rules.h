// SPDX-License-Identifier: MIT
#pragma once
// The line rules of a tag file and of CONFIG.TAG, in the one place that
// read_line, read_field and the line counter all take them from. A line
// ends at a CR LF (as DOS writes it), at a CR alone (as old Macs and some
// BBS editors do) or at an LF alone (as Unix editors do): an LF right after
// a CR belongs to that CR's line end, any other LF is a line end of its
// own. NULs are padding and never text, though the line end rules see
// them as any other byte (LF NUL CR is two line ends around a NUL). Ctrl-Z
// ends the data.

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
    line_end,       // the CR, or the lone LF, that ends the line
    line_end_tail,  // the LF of a CR LF line end
    end_of_data,    // Ctrl-Z
};

// Follows the rules byte by byte: all they need to know is whether the
// byte before was a CR.
class LineRule {
public:
    ByteRole step(unsigned char byte) {
        if (byte == kCtrlZ) return ByteRole::end_of_data;
        const bool after_cr = after_cr_;
        after_cr_ = byte == kCR;
        if (byte == kCR) return ByteRole::line_end;
        if (byte == kLF) return after_cr ? ByteRole::line_end_tail : ByteRole::line_end;
        return byte == kNul ? ByteRole::padding : ByteRole::text;
    }

    bool after_cr() const { return after_cr_; }
    void set_after_cr(bool after_cr) { after_cr_ = after_cr; }

private:
    bool after_cr_ = false;
};

}  // namespace lumeko
