// SPDX-License-Identifier: MIT
#include "display/ascii_file.h"

#include <cstddef>
#include <string>

#include "display/box_bytes.h"

namespace lumeko {

void write_ascii_file(const std::string& path, const DisplayTagline& tagline, DisplaySet& file) {
    const std::string panel_side = std::string(" ") + kVertical;

    file.open_for_writing(path);
    // Header box, full width: its top edge,
    file.write_line(kTopLeft + run_of(77, kHorizontal) + kTopRight);
    // the title between its sides,
    file.write_line(kVertical + run_of(26, ' ') + "Your Tagline Of The Day:" + run_of(27, ' ') + kVertical);
    // and its bottom edge, whose down-tees in columns 2 and 78 start the panel.
    file.write_line(kBottomLeft + (kTeeDown + run_of(75, kHorizontal) + kTeeDown) + kBottomRight);
    // Panel: name and version against the right side.
    file.write_line(panel_side + run_of(63, ' ') + kNameAndVersion + " " + kVertical);
    // Panel: the tagline's rows, each centred, from the first row under
    // the name down; the rows it leaves are empty.
    for (std::size_t row = 0; row < kBoxRowLimit; ++row) {
        if (row < tagline.box_rows.size()) {
            const Centring& centring = tagline.box_rows[row];
            file.write_line(panel_side + centring.PaddedTagline + centring.ClosingPiece);
        } else {
            file.write_line(panel_side + run_of(75, ' ') + kVertical);
        }
    }
    // Footer box: its top edge, whose up-tees close the panel,
    file.write_line(kTopLeft + (kTeeUp + run_of(75, kHorizontal) + kTeeUp) + kTopRight);
    // the prompt against its right side,
    file.write_line(kVertical + run_of(57, ' ') + "<Enter To Continue> " + kVertical);
    // and its bottom edge.
    file.write_line(kBottomLeft + run_of(77, kHorizontal) + kBottomRight);
    file.close_file();
}

}  // namespace lumeko
