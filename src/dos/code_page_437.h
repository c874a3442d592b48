// SPDX-License-Identifier: MIT
#pragma once
// The characters of the PC's code page 437, which tag files and display
// files are written in: what a caller's terminal draws for each byte.

#include <string>
#include <string_view>
#include <vector>

namespace lumeko {

// The byte's character in UTF-8, for a byte from 0x80 to 0xFF: accented
// letters, box drawing, blocks, Greek and mathematical signs.
std::string code_page_437_as_utf8(unsigned char byte);

// Whether a tagline was saved as UTF-8: its bytes are well-formed UTF-8 and
// at least one of them is 0x80 or above. A line in code page 437 almost
// never is (an accented letter would have to be followed by just the right
// box-drawing byte), and a line of ASCII reads the same either way.
bool is_utf8_tagline(std::string_view line);

// A tagline as callers' terminals can draw it: a UTF-8 one in code page 437
// bytes, character by character; any other line as it is. ASCII stays; a
// character code page 437 has becomes its byte (but the no-break space, a
// plain space, and a Greek letter beside another, whose word is written in
// Latin letters); quotes, dashes, the ellipsis and the like become their
// ASCII look-alikes, invisible marks and joiners nothing; a letter or sign
// that Unicode's transliteration (CLDR's Any-Latin and Latin-ASCII) writes
// in ASCII that text: "l" for "\u0142", "TH" for "\u00DE", "Privet" for
// the Russian; anything else a question mark.
std::string tagline_in_code_page_437(std::string_view line);

// The same conversion, told as what it did, so that a check of a tag file
// reports what a run then shows and the two cannot disagree.
struct Conversion {
    std::string bytes;  // the tagline in code page 437, as above
    bool was_utf8 = false;
    // The characters that became a question mark, in the order they stand.
    std::vector<char32_t> unshown;
};
Conversion converted_to_code_page_437(std::string_view line);

}  // namespace lumeko
