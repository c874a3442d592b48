// SPDX-License-Identifier: MIT
// Centring the tagline in the ASCII box: the pad counts, the closing piece
// and the length of the row they make, for the lengths where the rounding
// of halves decides the layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "display/centring.h"

namespace {

struct CentringCase {
    std::size_t length;
    std::int16_t pad_count;
    std::size_t pad_spaces;
    const char* closing;
    std::size_t row_length;  // 0x20 0xB3, PaddedTagline, ClosingPiece
};

// Halves go to the even neighbour: 23 rounds 26.5 down to 26, 25 rounds
// 25.5 up to 26, 75 rounds 0.5 down to 0, 79 rounds -1.5 to -2.
const CentringCase kCases[] = {
    {0, 38, 37, " \xB3", 78},
    {1, 38, 37, "\xB3", 78},
    {20, 28, 27, " \xB3", 78},
    {21, 28, 27, "\xB3", 78},
    {22, 27, 26, " \xB3", 78},
    {23, 26, 25, "  \xB3", 78},
    {25, 26, 25, "\xB3", 78},
    {27, 24, 23, "  \xB3", 78},
    {73, 2, 1, "\xB3", 78},
    {74, 1, 0, " \xB3", 78},
    {75, 0, 0, "  \xB3", 80},
    {76, 0, 0, " \xB3", 80},
    {77, 0, 0, "\xB3", 80},
    {78, -1, 0, " \xB3", 82},
    {79, -2, 0, "  \xB3", 84},
    {80, -2, 0, " \xB3", 84},
    {32766, -16345, 0, " \xB3", 32770},
};

TEST(Centring, PadsAndClosesTheRowForEachLength) {
    for (const CentringCase& c : kCases) {
        SCOPED_TRACE("tagline of " + std::to_string(c.length) + " bytes");
        const std::string tagline(c.length, 'x');
        const lumeko::Centring centring = lumeko::centre_tagline(tagline);
        EXPECT_EQ(centring.PadCount, c.pad_count);
        EXPECT_EQ(centring.PadText, std::string(c.pad_spaces, ' '));
        EXPECT_EQ(centring.PaddedTagline, centring.PadText + tagline + centring.PadText);
        EXPECT_EQ(centring.ClosingPiece, c.closing);
        EXPECT_EQ(2 + centring.PaddedTagline.size() + centring.ClosingPiece.size(), c.row_length);
    }
}

TEST(Centring, MeasuresBytesAndCopiesThemUnchanged) {
    // Twenty bytes, ten of them ESC or above 0x7F: a measure in characters
    // of some character set would centre it differently.
    const std::string tagline = "\x1B[5m\xC4\xC4\xB3 \xDA\xBF\xC0\xD9 \x80\xFF okay";
    ASSERT_EQ(tagline.size(), 20u);
    const lumeko::Centring centring = lumeko::centre_tagline(tagline);
    EXPECT_EQ(centring.PadCount, 28);
    EXPECT_EQ(centring.PaddedTagline, std::string(27, ' ') + tagline + std::string(27, ' '));
    EXPECT_EQ(centring.ClosingPiece, " \xB3");
}

TEST(Centring, RefusesATaglineWhosePadCountLeavesSixteenBits) {
    // 65613 bytes rounds -32768.5 to -32768, the last value that fits;
    // one byte more needs -32769.
    EXPECT_EQ(lumeko::centre_tagline(std::string(65613, 'x')).PadCount, -32768);
    EXPECT_THROW(lumeko::centre_tagline(std::string(65614, 'x')), lumeko::RunFailure);
}

}  // namespace
