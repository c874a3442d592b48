// SPDX-License-Identifier: MIT
#include "display/ansi_file.h"

#include <cstddef>
#include <string>

#include "display/box_bytes.h"

namespace lumeko {

namespace {

std::string csi(const char* code) { return std::string("\x1B[") + code; }

// Each line but the last ends by saving the cursor and the next begins by
// restoring it, so the CR LF between them does not move the drawing: the
// lines draw as one stream, cut to at most 70 bytes for line-based readers.
const std::string kSave = csi("s");
const std::string kRestore = csi("u");
// Outer corners are normal red, everything else in the frame bright red.
const std::string kNormalRed = csi("0;31m");
const std::string kBright = csi("1m");
const std::string kNormal = csi("0m");

}  // namespace

void write_ansi_file(const std::string& path, const DisplayTagline& tagline, DisplaySet& file) {
    file.open_for_writing(path);
    // Black screen, cursor to row 4; the header box's top edge begins.
    file.write_line(csi("40m") + csi("2J") + csi("2;1H") + csi("3;1H") + csi("4;1H") + kNormalRed + kTopLeft + kBright +
                    run_of(28, kHorizontal) + kSave);
    // Rest of the top edge, its corner, and the left side of row 5.
    file.write_line(kRestore + run_of(50, kHorizontal) + kNormalRed + kTopRight + kBright + kVertical + kSave);
    // The title from column 28, initials bright white.
    file.write_line(kRestore + csi("26C") + csi("37m") + "Y" + kNormal + "our " + kBright + "T" + kNormal + "agline " +
                    kBright + "O" + kNormal + "f " + kBright + "T" + kNormal + "he " + kBright + "D" + kSave);
    // End of the title, the right side, and the bottom edge with the
    // down-tee that starts the panel.
    file.write_line(kRestore + kNormal + "ay:" + csi("28C") + csi("1;31m") + kVertical + kNormalRed + kBottomLeft +
                    kBright + kTeeDown + run_of(31, kHorizontal) + kSave);
    // Rest of the bottom edge, the second down-tee, and the panel's left side
    // on row 7.
    file.write_line(kRestore + run_of(45, kHorizontal) + kTeeDown + kNormalRed + kBottomRight + " " + kBright +
                    kVertical + kSave);
    // Name and version in dark grey, then the panel's sides on rows 8 and 9.
    file.write_line(kRestore + csi("63C") + csi("30m") + kNameAndVersion + "  " + csi("31m") + kVertical + csi("8;1H") +
                    " " + kVertical + csi("76C") + kVertical + csi("9;1H") + " " + kVertical + csi("76C") + kVertical +
                    csi("10;1H") + kSave);
    // The panel's sides on row 10; the footer box's top edge begins on row 11.
    file.write_line(kRestore + " " + kVertical + csi("76C") + kVertical + csi("11;1H") + kNormalRed + kTopLeft +
                    kBright + kTeeUp + run_of(36, kHorizontal) + kSave);
    // Rest of the top edge with the up-tee that closes the panel, and the
    // footer's left side; bright green for the prompt.
    file.write_line(kRestore + run_of(40, kHorizontal) + kTeeUp + kNormalRed + kTopRight + kBright + kVertical +
                    csi("58C") + csi("32m") + kSave);
    // The prompt, the right side, and the bottom edge begins.
    file.write_line(kRestore + "<Enter To Continue> " + csi("31m") + kVertical + kNormalRed + kBottomLeft + kBright +
                    run_of(26, kHorizontal) + kSave);
    // Rest of the bottom edge and its corner, leaving normal red for the
    // tagline.
    file.write_line(kRestore + run_of(52, kHorizontal) + kNormalRed + kBottomRight);
    // The tagline's rows, centred, each on a line of its own from column 3,
    // copied byte for byte: one or two from row 9 down, three from row 8.
    // Then below the picture, attributes reset, and the BBS waits for Enter.
    const std::size_t rows = tagline.box_rows.size();
    const std::size_t first_screen_row = rows == kBoxRowLimit ? 8 : 9;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string place = csi((std::to_string(first_screen_row + row) + ";3H").c_str());
        const std::string& text = tagline.box_rows[row].PaddedTagline;
        if (row + 1 < rows) file.write_line(place + text);
        else file.write_line(place + text + csi("15;1H") + kNormal + csi("255D") + kPauseForEnter);
    }
    file.close_file();
}

}  // namespace lumeko
