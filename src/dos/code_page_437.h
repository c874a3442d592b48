// SPDX-License-Identifier: MIT
#pragma once
// The characters of the PC's code page 437, which tag files and display
// files are written in: what a caller's terminal draws for each byte.

#include <string>

namespace lumeko {

// The byte's character in UTF-8, for a byte from 0x80 to 0xFF: accented
// letters, box drawing, blocks, Greek and mathematical signs.
std::string code_page_437_as_utf8(unsigned char byte);

}  // namespace lumeko
