// SPDX-License-Identifier: MIT
#pragma once
// What the display pictures are drawn with: the code page 437
// box-drawing bytes, written raw, and the name shown in every picture.

#include <cstddef>
#include <string>

namespace lumeko {

inline constexpr char kVertical = '\xB3';
inline constexpr char kHorizontal = '\xC4';
inline constexpr char kTopLeft = '\xDA';
inline constexpr char kTopRight = '\xBF';
inline constexpr char kBottomLeft = '\xC0';
inline constexpr char kBottomRight = '\xD9';
inline constexpr char kTeeDown = '\xC2';
inline constexpr char kTeeUp = '\xC1';

// A stretch of one byte: an edge of a box, or the blanks inside it.
inline std::string run_of(std::size_t count, char byte) { return std::string(count, byte); }

inline constexpr char kNameAndVersion[] = "Lumeko 1.1B";

// Ctrl-A: the display-file code on which the BBS waits for the caller to
// press Enter.
inline constexpr char kPauseForEnter[] = "\x01";

}  // namespace lumeko
