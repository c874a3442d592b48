// SPDX-License-Identifier: MIT
#include "base/utf16.h"

namespace lumeko {

namespace {

// Recognises byte order marks, guesses UTF-16 in data that has none, and converts UTF-16 to UTF-8
// piece by piece. The decoder carries an unfinished byte pair and an unpaired high half from one
// decode call to the next, so input may be cut anywhere; finish must follow the last piece to
// report what is left over. Malformed input becomes U+FFFD instead of stopping the conversion.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";
// The length is given because the mark holds zero bytes; without it the view would end after FF FE
// and equal the UTF-16 little-endian mark.
constexpr std::string_view kUtf32Mark = std::string_view("\xFF\xFE\x00\x00", 4);

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kReversedMark = 0xFFFE;

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

bool is_high_half(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_half(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes one to four bytes without a bounds check and returns how many. U+20AC takes the
// three-byte branch and gives E2 82 AC.
std::size_t put_utf8(char32_t point, char* out) {
    if (point == kReversedMark) point = kReplacement;
    if (point < 0x80) {
        out[0] = static_cast<char>(point);
        return 1;
    }
    if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (point >> 12));
        out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    return 4;
}

}  // namespace

ByteOrderMark byte_order_mark_of(std::string_view first) {
    if (starts_with(first, kUtf8Mark)) return ByteOrderMark::utf8;
    // Must be tested before the UTF-16 little-endian mark, which is its first two bytes and would
    // otherwise match first.
    if (starts_with(first, kUtf32Mark)) return ByteOrderMark::utf32;
    if (starts_with(first, kUtf16LittleMark)) return ByteOrderMark::utf16_little_endian;
    if (starts_with(first, kUtf16BigMark)) return ByteOrderMark::utf16_big_endian;
    return ByteOrderMark::none;
}

// FF FE still gives true, since two zero bytes after it would make it the UTF-32 mark. Empty input
// gives true as well.
bool could_grow_into_a_mark(std::string_view first) {
    for (const std::string_view mark : {kUtf8Mark, kUtf32Mark})
        if (first.size() < mark.size() && starts_with(mark, first)) return true;
    return false;
}

std::size_t length_of(ByteOrderMark mark) {
    switch (mark) {
    case ByteOrderMark::none: return 0;
    case ByteOrderMark::utf8: return kUtf8Mark.size();
    case ByteOrderMark::utf16_little_endian:
    case ByteOrderMark::utf16_big_endian: return kUtf16LittleMark.size();
    case ByteOrderMark::utf32: return kUtf32Mark.size();
    }
    return 0;
}

// The caller provides the room in out. Each completed unit adds at most three bytes, and a high
// half held from an earlier call can add three more, so 3 * ((size + 1) / 2) + 3 bytes are enough.
std::size_t Utf16Decoder::decode(const char* in, std::size_t size, char* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned byte = static_cast<unsigned char>(in[i]);
        if (odd_byte_ < 0) {
            odd_byte_ = static_cast<int>(byte);
            continue;
        }
        const auto first = static_cast<unsigned>(odd_byte_);
        odd_byte_ = -1;
        const auto unit = static_cast<char16_t>(order_ == Utf16Order::little_endian ? (byte << 8) | first
                                                                                    : (first << 8) | byte);
        // Zero can mean "none held" because a high half is at least 0xD800.
        if (high_half_ != 0) {
            const char16_t high = high_half_;
            high_half_ = 0;
            if (is_low_half(unit)) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                written += put_utf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00), out + written);
                continue;
            }
            // The held half had no partner, but the current unit is still to be handled below; it
            // may itself be a high half that starts a new pair.
            written += put_utf8(kReplacement, out + written);
        }
        if (is_high_half(unit)) high_half_ = unit;
        else written += put_utf8(is_low_half(unit) ? kReplacement : unit, out + written);
    }
    return written;
}

// Writes up to six bytes, as a held high half and an odd byte can both be pending. Clearing both
// leaves the decoder ready for new input.
std::size_t Utf16Decoder::finish(char* out) {
    std::size_t written = 0;
    if (high_half_ != 0) written += put_utf8(kReplacement, out + written);
    if (odd_byte_ >= 0) written += put_utf8(kReplacement, out + written);
    odd_byte_ = -1;
    high_half_ = 0;
    return written;
}

Utf16Look looks_like_utf16_without_bom(std::string_view first_bytes) {
    const std::string_view first = first_bytes.substr(0, kUtf16LookBytes);
    if (first.size() < 4 || byte_order_mark_of(first) != ByteOrderMark::none) return Utf16Look::not_utf16;
    // Each flag stays true until a nonzero byte turns up at a position of its kind. "H", 0, "i", 0
    // clears only the even one and gives little endian; all zeros clears neither, and little
    // endian wins by being tested first.
    bool zero_at_odd = true, zero_at_even = true;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i] == '\0') continue;
        if (i % 2 == 1) zero_at_odd = false;
        else zero_at_even = false;
    }
    if (zero_at_odd) return Utf16Look::little_endian;
    if (zero_at_even) return Utf16Look::big_endian;
    return Utf16Look::not_utf16;
}

}  // namespace lumeko
