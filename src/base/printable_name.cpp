// SPDX-License-Identifier: MIT
#include "base/printable_name.h"

#include <optional>

#include "base/invisible_characters.h"
#include "base/utf8.h"

namespace lumeko {

namespace {

// Rewrites names and paths as visible text for messages. printable_name walks the input from the
// left, taking one ASCII byte, one decoded UTF-8 character or one undecodable byte at a time, and
// copies or escapes it. shell_quoted adds its quotes first and then passes the result through the
// same walk, while byte_name gives words for a byte instead of an escape. Nothing is kept between
// calls.
constexpr unsigned char kDelete = 0x7F;

std::string hex_escape(unsigned char byte) { return "\\x" + two_hex_digits(byte); }

bool is_c1_control(char32_t point) { return point >= 0x80 && point <= 0x9F; }

// The early return relies on kInvisibleCharacters being in ascending order without overlaps.
// U+200C passes the ranges up to 0x180F and matches 0x200B to 0x200F; U+0041 stops at the first
// range.
bool is_invisible(char32_t point) {
    for (const InvisibleRange& range : kInvisibleCharacters) {
        if (point < range.first) return false;
        if (point <= range.last) return true;
    }
    return false;
}

// "\u{202e}", "\u{00ad}", "\u{e0001}": the code point in lower-case hex,
// four digits at least.
std::string code_point_escape(char32_t point) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    // Digits are put in front, lowest first, until the value is used up and there are four: 0xAD
    // grows as "d", "ad", "0ad", "00ad".
    do {
        digits.insert(digits.begin(), kDigits[point & 0x0F]);
        point >>= 4;
    } while (point != 0 || digits.size() < 4);
    return "\\u{" + digits + "}";
}

// A byte below 0x80 as it is shown: itself, or an escape.
std::string printable_byte(unsigned char byte) {
    switch (byte) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case 0x1B: return "\\e";
    default: break;
    }
    if (byte < 0x20 || byte == kDelete) return hex_escape(byte);
    return std::string(1, static_cast<char>(byte));
}

}  // namespace

std::string byte_name(unsigned char byte) {
    switch (byte) {
    case 0x07: return "bell";
    case 0x08: return "backspace";
    case '\t': return "tab";
    case '\n': return "line feed";
    case 0x0B: return "vertical tab";
    case 0x0C: return "form feed";
    case '\r': return "carriage return";
    case 0x1B: return "escape";
    case kDelete: return "delete";
    case '*': return "asterisk";
    case '?': return "question mark";
    case '"': return "double quote";
    case '+': return "plus sign";
    case ',': return "comma";
    case ':': return "colon";
    case ';': return "semicolon";
    case '<': return "less-than sign";
    case '=': return "equals sign";
    case '>': return "greater-than sign";
    case '[': return "opening bracket";
    case ']': return "closing bracket";
    case '|': return "vertical bar";
    default: return "control character";
    }
}

std::string two_hex_digits(unsigned char byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string printable_name(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        const auto byte = static_cast<unsigned char>(name[0]);
        std::size_t taken = 1;
        if (byte < 0x80) {
            shown += printable_byte(byte);
        } else if (const std::optional<Utf8Character> character = utf8_character_at(name);
                   character && !is_c1_control(character->code_point)) {
            taken = character->length;
            if (is_invisible(character->code_point)) shown += code_point_escape(character->code_point);
            else shown.append(name.substr(0, taken));
        } else {
            // Only one byte is taken here, so the walk resumes at the next byte. The C1 control
            // U+009B, bytes C2 9B, comes out as \xc2\x9b in two rounds.
            shown += hex_escape(byte);
        }
        name.remove_prefix(taken);
    }
    return shown;
}

std::string shell_quoted(std::string_view path) {
    std::string quoted = "'";
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened: it's becomes 'it'\''s'.
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return printable_name(quoted + "'");
}

}  // namespace lumeko
