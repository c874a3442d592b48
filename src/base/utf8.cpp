// SPDX-License-Identifier: MIT
#include "base/utf8.h"

#include <string_view>

namespace lumeko {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The range the second byte of a sequence must fall in. Narrower than
// 0x80 to 0xBF after these lead bytes: E0 and F0 would otherwise let
// longer forms of shorter characters through, ED the surrogates, F4 what
// lies past U+10FFFF.
struct SecondByte {
    unsigned char low;
    unsigned char high;
};

SecondByte second_byte_after(unsigned char lead) {
    switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
    }
}

// How many bytes a sequence with this lead byte has; 0 for a byte that
// leads none (a continuation byte, C0 and C1, F5 and up).
std::size_t length_after(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::optional<Utf8Character> utf8_character_at(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = length_after(lead);
    if (length == 0 || bytes.size() < length) return std::nullopt;
    if (length == 1) return Utf8Character{lead, 1};

    const auto second = static_cast<unsigned char>(bytes[1]);
    const SecondByte allowed = second_byte_after(lead);
    if (second < allowed.low || second > allowed.high) return std::nullopt;
    // The lead byte's payload bits: 5 of a two-byte lead, 4 of three, 3 of four.
    char32_t point = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!is_continuation(byte)) return std::nullopt;
        point = (point << 6) | (byte & 0x3Fu);
    }
    return Utf8Character{point, length};
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Codeset names are compared as the C library does, whatever the case.
bool same_name_in_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace

bool locale_takes_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    std::string_view name;
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    return same_name_in_any_case(codeset, "utf-8") || same_name_in_any_case(codeset, "utf8");
}

}  // namespace lumeko
