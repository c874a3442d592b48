// SPDX-License-Identifier: MIT
#include "dos/code_page_437.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/utf8.h"
#include "dos/transliterations.h"

namespace lumeko {

namespace {

constexpr unsigned char kFirstHighByte = 0x80;

// Bytes 0x80 to 0xFF, sixteen to a row, as Unicode code points.
// clang-format off
constexpr std::uint16_t kUpperHalf[128] = {
    // 0x80  Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90  É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0  á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0  ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0  └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0  ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0  α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0  ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ and the no-break space
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

constexpr char32_t kNoBreakSpace = 0x00A0;

// Characters code page 437 has no byte for but an ASCII look-alike, as a
// caller's terminal should show them; an empty text for those that show
// nothing (joiners, the soft hyphen, combining marks, variation selectors,
// byte-order marks inside a line). They come before the transliteration,
// which writes the soft hyphen as "-" and the multiplication sign as "*",
// and has nothing for the acute accent and the superscript one and three.
// The bullet has a byte, 0x07, but that is the bell.
struct Fallback {
    char32_t first;
    char32_t last;
    const char* text;
};
// clang-format off
constexpr Fallback kFallbacks[] = {
    {0x2018, 0x201B, "'"},   {0x2032, 0x2032, "'"},   // single quotes, prime
    {0x201C, 0x201F, "\""},  {0x2033, 0x2033, "\""},  // double quotes, double prime
    {0x2010, 0x2015, "-"},   {0x2212, 0x2212, "-"},   // hyphens and dashes, minus
    {0x2026, 0x2026, "..."}, {0x2022, 0x2022, "*"},   // ellipsis, bullet
    {0x00A9, 0x00A9, "(C)"}, {0x00AE, 0x00AE, "(R)"}, {0x2122, 0x2122, "TM"},
    {0x20AC, 0x20AC, "EUR"}, {0x00D7, 0x00D7, "x"},
    {0x00B4, 0x00B4, "'"},   {0x00B9, 0x00B9, "1"},   {0x00B3, 0x00B3, "3"},   // acute accent, superscripts
    {0x2002, 0x200A, " "},   {0x202F, 0x202F, " "},   // the typographic spaces
    {0x200B, 0x200D, ""},    {0x2060, 0x2060, ""},    {0xFEFF, 0xFEFF, ""},    {0x00AD, 0x00AD, ""},
    {0x0300, 0x036F, ""},    {0xFE00, 0xFE0F, ""},    // combining marks, variation selectors
};
// clang-format on

// The code page 437 byte that draws the character, if there is one.
std::optional<unsigned char> byte_for(char32_t point) {
    for (std::size_t i = 0; i < 128; ++i)
        if (kUpperHalf[i] == point) return static_cast<unsigned char>(kFirstHighByte + i);
    return std::nullopt;
}

const Fallback* fallback_for(char32_t point) {
    for (const Fallback& fallback : kFallbacks)
        if (point >= fallback.first && point <= fallback.last) return &fallback;
    return nullptr;
}

// What a reader would write in ASCII for the character, from Unicode's
// transliteration data; empty if there is nothing.
std::string_view transliteration_of(char32_t point) {
    using namespace transliteration;
    std::size_t index = 0;
    for (const Block& block : kBlocks) {
        if (point >= block.first && point <= block.last) {
            index += point - block.first;
            const std::size_t start = kStarts[index];
            return std::string_view(kTransliterations + start, kStarts[index + 1] - start);
        }
        index += block.last - block.first + 1;
    }
    return {};
}

bool is_greek(char32_t point) { return (point >= 0x0370 && point <= 0x03FF) || (point >= 0x1F00 && point <= 0x1FFF); }

bool is_combining_mark(char32_t point) { return point >= 0x0300 && point <= 0x036F; }

// Whether the character at `at` is a Greek letter beside another one,
// the combining marks between them passed over: part of a Greek word,
// which reads as a whole in Latin letters rather than as the few of its
// letters code page 437 happens to have.
bool in_greek_word(const std::vector<char32_t>& points, std::size_t at) {
    if (!is_greek(points[at])) return false;
    std::size_t before = at;
    while (before > 0 && is_combining_mark(points[before - 1])) --before;
    if (before > 0 && is_greek(points[before - 1])) return true;
    std::size_t after = at + 1;
    while (after < points.size() && is_combining_mark(points[after])) ++after;
    return after < points.size() && is_greek(points[after]);
}

void append_in_code_page_437(Conversion& out, char32_t point, bool greek_word) {
    if (point < kFirstHighByte) {
        out.bytes.push_back(static_cast<char>(point));
    } else if (point == kNoBreakSpace) {
        // Its byte, 0xFF, is also telnet's IAC, which not every BBS telnet
        // layer doubles.
        out.bytes.push_back(' ');
    } else if (const std::optional<unsigned char> byte = byte_for(point); byte && !greek_word) {
        out.bytes.push_back(static_cast<char>(*byte));
    } else if (const Fallback* fallback = fallback_for(point)) {
        out.bytes += fallback->text;
    } else if (const std::string_view text = transliteration_of(point); !text.empty()) {
        out.bytes += text;
    } else {
        out.bytes.push_back('?');
        out.unshown.push_back(point);
    }
}

}  // namespace

bool is_utf8_tagline(std::string_view line) {
    bool high = false;
    while (!line.empty()) {
        const std::optional<Utf8Character> character = utf8_character_at(line);
        if (!character) return false;
        high = high || character->length > 1;
        line.remove_prefix(character->length);
    }
    return high;
}

Conversion converted_to_code_page_437(std::string_view line) {
    Conversion converted;
    if (!is_utf8_tagline(line)) {
        converted.bytes = std::string(line);
        return converted;
    }
    converted.was_utf8 = true;
    converted.bytes.reserve(line.size());
    std::vector<char32_t> points;
    while (!line.empty()) {
        const Utf8Character character = *utf8_character_at(line);
        points.push_back(character.code_point);
        line.remove_prefix(character.length);
    }
    for (std::size_t at = 0; at < points.size(); ++at)
        append_in_code_page_437(converted, points[at], in_greek_word(points, at));
    return converted;
}

std::string tagline_in_code_page_437(std::string_view line) { return converted_to_code_page_437(line).bytes; }

std::string code_page_437_as_utf8(unsigned char byte) {
    const unsigned point = kUpperHalf[static_cast<std::size_t>(byte - kFirstHighByte) & 0x7Fu];
    // Every one of them is two bytes of UTF-8 (below U+0800) or three.
    if (point < 0x800) return {static_cast<char>(0xC0 | (point >> 6)), static_cast<char>(0x80 | (point & 0x3F))};
    return {static_cast<char>(0xE0 | (point >> 12)), static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
            static_cast<char>(0x80 | (point & 0x3F))};
}

}  // namespace lumeko
