// SPDX-License-Identifier: MIT
#pragma once
// The line rules of a tag file in their plainest form, for the tests and
// the fuzz targets to hold every reader and counter against: the data is
// everything before the first Ctrl-Z; while any of it is left, one line is
// read. A line ends at its first CR or LF; an LF right after that CR
// belongs to the line end; NULs are no text. A line of more than 32,766
// bytes, NULs included, is a failure, and nothing after it is read. The
// taglines are the lines with text left.
// Written from the rules alone, whole buffer at once, so it shares no code
// and no state machine with what it checks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumeko_reference {

inline constexpr std::size_t kLongestText = 32766;

struct ReferenceLines {
    std::vector<std::string> texts;             // each line's text, NULs dropped
    std::vector<std::uint64_t> end_offsets;     // of each line's ending CR or LF; a last line may have none
    std::vector<std::uint64_t> taglines_ended;  // at each of end_offsets: the taglines so far, its line's included
    bool too_long = false;                      // reading fails after `texts`
    std::uint64_t count() const { return texts.size(); }

    std::vector<std::string> taglines() const {
        std::vector<std::string> kept;
        for (const std::string& text : texts)
            if (!text.empty()) kept.push_back(text);
        return kept;
    }
    std::uint64_t tagline_count() const {
        return static_cast<std::uint64_t>(
            std::count_if(texts.begin(), texts.end(), [](const std::string& text) { return !text.empty(); }));
    }
};

// The lines from byte `first` on (offsets stay those of `bytes`).
inline ReferenceLines reference_lines(std::string_view bytes, std::size_t first = 0) {
    const std::string_view data = bytes.substr(0, bytes.find('\x1a'));
    ReferenceLines lines;
    std::size_t start = first;
    while (start < data.size()) {
        const std::size_t end = data.find_first_of("\r\n", start);
        const std::size_t stop = end == std::string_view::npos ? data.size() : end;
        if (stop - start > kLongestText) {
            lines.too_long = true;
            return lines;
        }
        std::string text(data.substr(start, stop - start));
        if (text.find('\0') != std::string::npos) text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        const bool tagline = !text.empty();
        lines.texts.push_back(std::move(text));
        if (stop == data.size()) break;
        lines.end_offsets.push_back(end);
        lines.taglines_ended.push_back((lines.taglines_ended.empty() ? 0 : lines.taglines_ended.back()) +
                                       (tagline ? 1 : 0));
        start = end + 1;
        if (data[end] == '\r' && start < data.size() && data[start] == '\n') ++start;
    }
    return lines;
}

// As a text file is read: a UTF-8 byte-order mark at its very start is no
// part of the first line.
inline std::size_t byte_order_mark_length(std::string_view bytes) {
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

// UTF-32's mark: a file that starts so is refused.
inline bool starts_as_utf32(std::string_view bytes) {
    return bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4);
}

// What a file reads as: after UTF-16's mark (FF FE little-endian, FE FF
// big-endian), the UTF-8 of its characters, UTF-8's mark in front; a
// surrogate without its partner, U+FFFE and an odd last byte are U+FFFD
// each. Any other file, its bytes.
inline std::string reference_text_of(std::string_view bytes) {
    const bool little = bytes.substr(0, 2) == "\xFF\xFE", big = bytes.substr(0, 2) == "\xFE\xFF";
    if (!little && !big) return std::string(bytes);
    std::vector<char32_t> points;
    std::size_t at = 2;
    for (; at + 1 < bytes.size(); at += 2) {
        const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        points.push_back(little ? (char32_t{b} << 8 | a) : (char32_t{a} << 8 | b));
    }
    std::string text = "\xEF\xBB\xBF";
    const auto put = [&](char32_t c) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            text += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            text += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        const bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
        if (high && i + 1 < points.size() && points[i + 1] >= 0xDC00 && points[i + 1] < 0xE000) {
            put(0x10000 + ((c - 0xD800) << 10) + (points[i + 1] - 0xDC00));
            ++i;
        } else {
            put(high || low || c == 0xFFFE ? 0xFFFD : c);
        }
    }
    if (at < bytes.size()) put(0xFFFD);
    return text;
}

inline ReferenceLines reference_file_lines(std::string_view bytes) {
    const std::string text = reference_text_of(bytes);
    return reference_lines(text, byte_order_mark_length(text));
}

}  // namespace lumeko_reference
