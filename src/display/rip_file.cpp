// SPDX-License-Identifier: MIT
#include "display/rip_file.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "display/box_bytes.h"

namespace lumeko {

namespace {

// No physical line may pass 79 bytes before its CR LF: the text line after
// the 42-byte prefix has room for 36 bytes and a continuation mark, a
// further row's line after its 7-byte command for 71, a continuation line
// for 78 and the mark.
constexpr std::size_t kRoomAfterPrefix = 36;
constexpr std::size_t kRoomAfterRowCommand = 71;
constexpr std::size_t kRoomOnContinuation = 78;
// The first row's text stands at y = 115; each further row 10 pixels
// lower, a line of the 8x8 font and its gap.
constexpr int kFirstRowY = 115;
constexpr int kRowStep = 10;
constexpr char kEscape = '\\';
constexpr char kContinued[] = "\\";

// Inside a text parameter RIPscrip reads "|" as the start of a command, "\"
// as an escape or a line continuation and "!" as the start of a scene, so
// each of these is written behind a "\". A tagline holding "|" would
// otherwise put its own commands on every caller's screen.
std::string escape_rip_text(std::string_view text) {
    std::string escaped;
    for (char byte : text) {
        if (byte == '\\' || byte == '|' || byte == '!') escaped.push_back(kEscape);
        escaped.push_back(byte);
    }
    return escaped;
}

// How many bytes of escaped text, from its start, fill room without
// splitting an escaped pair across lines.
std::size_t whole_units(std::string_view escaped, std::size_t room) {
    std::size_t taken = 0;
    while (taken < escaped.size()) {
        std::size_t unit = escaped[taken] == kEscape ? 2 : 1;
        if (taken + unit > room) break;
        taken += unit;
    }
    return taken;
}

// Writes the escaped text after what the current line already holds,
// continuing it on further lines with "\" at each break.
void write_text_parameter(DisplaySet& file, std::string_view escaped, std::size_t room) {
    for (;;) {
        std::size_t taken = whole_units(escaped, room);
        if (taken == escaped.size()) {
            file.write_line(escaped);
            return;
        }
        file.write_text(escaped.substr(0, taken));
        file.write_line(kContinued);
        escaped.remove_prefix(taken);
        room = kRoomOnContinuation;
    }
}

// A RIPscrip number: `digits` base-36 digits, 0-9 then A-Z.
std::string mega_number(int value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string number(static_cast<std::size_t>(digits), '0');
    for (int at = digits - 1; at >= 0; --at, value /= 36) number[static_cast<std::size_t>(at)] = kDigits[value % 36];
    return number;
}

}  // namespace

void write_rip_file(const std::string& path, const DisplayTagline& tagline, DisplaySet& file) {
    file.open_for_writing(path);
    // Reset the windows, open the text window, pick the fill, define the
    // bevelled style and place the raised panel (36, 45)-(565, 232); its
    // last parameter digit is completed by line 2.
    file.write_line("!|*|w060F270Q11|c00|S0107|1B00000000LC0100000F080700000007000000|1U1019FP6G000\\");
    file.write_line("0");
    // The OK! button (its "!" escaped) that sends a carriage return, then the
    // heading's colour and font, whose size digit is completed by line 4.
    file.write_line("!|1B00000214WU010F0F0F080700000F07000000|1UDY6MFN750000<>OK\\!<>^M|c05|Y0700020\\");
    file.write_line("0|@4H1CYour Tagline Of The Day");
    // Name and version in dark grey at (49, 241), then the tagline in yellow
    // at (40, 115), and its further rows below, each a text command of its
    // own at x = 40.
    file.write_text(std::string("!|c08|Y00000100|@1D6P") + kNameAndVersion + "|c0E|@1437");
    write_text_parameter(file, escape_rip_text(tagline.rip_rows.front()), kRoomAfterPrefix);
    for (std::size_t row = 1; row < tagline.rip_rows.size(); ++row) {
        const int y = kFirstRowY + kRowStep * static_cast<int>(row);
        file.write_text("!|@14" + mega_number(y, 2));
        write_text_parameter(file, escape_rip_text(tagline.rip_rows[row]), kRoomAfterRowCommand);
    }
    // End of the scene; then the BBS waits for Enter.
    file.write_line("!|#|#|#");
    file.write_line(kPauseForEnter);
    file.close_file();
}

}  // namespace lumeko
