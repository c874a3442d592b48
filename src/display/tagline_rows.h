// SPDX-License-Identifier: MIT
#pragma once
// How the tagline of the day is laid out in the pictures: cut at its spaces
// into the rows of the ASCII and ANSI boxes, which hold 74 bytes a row and
// three rows, and into the shorter rows of the RIP panel's text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/centring.h"

namespace lumeko {

// The widest row of the boxes, and how many of them the panel has room for.
inline constexpr std::size_t kBoxRowWidth = 74;
inline constexpr std::size_t kBoxRowLimit = 3;
// The widest row of the RIP text, and how many rows fit above the panel's
// lower edge (the seventh stands at y = 175).
inline constexpr std::size_t kRipRowWidth = 63;
inline constexpr std::size_t kRipRowLimit = 7;

// Where the pictures cut a tagline too long for them, so that the check of
// a tag file reports the cut the writers then make.
struct TaglineCut {
    std::size_t kept = 0;  // bytes of the tagline shown before the "..."
    std::size_t row = 0;   // the row that ends in "...", from 1
    std::string row_text;  // that row, "..." and all
    // The box shows it all; only the RIP text, held apart by long runs of
    // spaces, ran out of rows.
    bool in_rip_text = false;
};

// What the layout does with a tagline, without drawing it.
struct TaglineFit {
    std::size_t box_rows = 1;
    std::optional<TaglineCut> cut;
};

// The same layout as lay_out_tagline, told instead of drawn.
TaglineFit fit_of_tagline(std::string_view tagline);

// The tagline as the writers draw it.
struct DisplayTagline {
    // One to three rows, each centred in the box's panel on its own.
    std::vector<Centring> box_rows;
    // One to seven rows of the RIP text: the same text the box shows,
    // ending in "..." where the box had to cut it.
    std::vector<std::string> rip_rows;
    TaglineFit fit;
};

DisplayTagline lay_out_tagline(std::string_view tagline);

}  // namespace lumeko
