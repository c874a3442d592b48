// SPDX-License-Identifier: MIT
#include "display/centring.h"

#include <cstdint>
#include <limits>

#include "base/failure.h"
#include "display/box_bytes.h"

namespace lumeko {

namespace {

// The width the tagline is centred in. The panel's inside is 75 columns
// (3 to 77); centring on 76 and letting the closing piece take up the odd
// column is how these files have always been laid out.
constexpr std::int64_t kCentringWidth = 76;

// Half of free_width, a half going to the even neighbour: 27.5 gives 28,
// 26.5 gives 26, -0.5 gives 0. The files have always been laid out this way,
// so rounding halves upward would move the tagline by a column.
std::int64_t half_to_even(std::int64_t free_width) {
    std::int64_t below = free_width >= 0 ? free_width / 2 : -((1 - free_width) / 2);
    if (below * 2 == free_width) return below;
    return below % 2 == 0 ? below : below + 1;
}

}  // namespace

Centring centre_tagline(const std::string& tagline) {
    Centring centring;
    const std::int64_t free_width = kCentringWidth - static_cast<std::int64_t>(tagline.size());
    const std::int64_t pad_count = half_to_even(free_width);
    if (pad_count < std::numeric_limits<std::int16_t>::min()) fail("tagline too long to centre");
    centring.PadCount = static_cast<std::int16_t>(pad_count);

    // PadCount - 1 spaces on each side; the closing piece adds on the right
    // whatever the rounding left over.
    centring.PadText.assign(pad_count >= 2 ? static_cast<std::size_t>(pad_count - 1) : 0, ' ');
    centring.PaddedTagline = centring.PadText + tagline + centring.PadText;

    if (2 * pad_count == free_width) centring.ClosingPiece = std::string(" ") + kVertical;
    else if (2 * pad_count < free_width) centring.ClosingPiece = std::string("  ") + kVertical;
    else centring.ClosingPiece = std::string(1, kVertical);
    return centring;
}

}  // namespace lumeko
