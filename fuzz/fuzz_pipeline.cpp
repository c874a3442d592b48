// SPDX-License-Identifier: MIT
// A whole run from tag-file bytes to the display files: choose the
// tagline, centre it, write each file. Whatever the bytes, the run either
// fails before any display file is written (an empty tag file, a line too
// long) or writes ASCII, ANSI and RIP with the fixed frame around exactly
// the line that was drawn, put into code page 437 if it was UTF-8, centred
// and escaped as worked out here from the line alone; and the check of the
// same file counts as the run did and lays that tagline out as the files do.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "check_run.h"
#include "display/tagline_rows.h"
#include "dos/code_page_437.h"
#include "dos/console.h"
#include "fuzz_input.h"
#include "icu_transliterations.h"
#include "phases/display_files.h"
#include "phases/random_generator.h"
#include "phases/run_state.h"
#include "phases/tag_file_check.h"
#include "phases/tag_selection.h"
#include "program_run.h"

using namespace lumeko_fuzz;

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::size_t line_ends_in(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
    return count;
}

// ---- a UTF-8 tagline in code page 437, by the rules alone ----------------

// UTF-8 by its definition: the lead byte's top bits give the length, each
// further byte is 10xxxxxx, and the code point must need exactly that many
// bytes, be no surrogate and not pass U+10FFFF. Nothing when the bytes are
// not UTF-8.
std::optional<std::vector<char32_t>> utf8_code_points(const std::string& bytes) {
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || at + length > bytes.size()) return std::nullopt;
        char32_t point = length == 1 ? lead : lead & ((1u << (7 - length)) - 1);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next >> 6) != 0x2) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        const std::size_t shortest = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        if (shortest != length || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return std::nullopt;
        points.push_back(point);
        at += length;
    }
    return points;
}

// Rule 2: the console's table read the other way, each of its UTF-8 texts
// decoded back to the character.
std::map<char32_t, char> code_page_437_bytes() {
    std::map<char32_t, char> bytes;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const auto points = utf8_code_points(lumeko::code_page_437_as_utf8(static_cast<unsigned char>(byte)));
        if (!points || points->size() != 1) oracle_failed("the console's table holds no single character");
        bytes[points->front()] = static_cast<char>(byte);
    }
    return bytes;
}

// Rule 3, one character at a time as the list has them.
std::optional<std::string> look_alike(char32_t point) {
    switch (point) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032: return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033: return "\"";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x2022: return "*";
    case 0x00A9: return "(C)";
    case 0x00AE: return "(R)";
    case 0x2122: return "TM";
    case 0x20AC: return "EUR";
    case 0x00D7: return "x";
    case 0x00B4: return "'";
    case 0x00B9: return "1";
    case 0x00B3: return "3";
    case 0x202F: return " ";
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
    case 0x00AD: return "";
    default: break;
    }
    if (point >= 0x2002 && point <= 0x200A) return " ";
    if ((point >= 0x0300 && point <= 0x036F) || (point >= 0xFE00 && point <= 0xFE0F)) return "";
    return std::nullopt;
}

// Rule 4, from what ICU wrote for each character alone (a list of its own,
// made by the same script as the program's table): the ASCII text with its
// spaces at either end taken off, or one space if it is spaces alone.
std::map<char32_t, std::string> transliterations() {
    std::map<char32_t, std::string> texts;
    for (const auto& [point, written] : kIcuTransliterations) {
        std::string text = written;
        if (text.find_first_not_of(' ') == std::string::npos) {
            text = " ";
        } else {
            text.erase(0, text.find_first_not_of(' '));
            text.erase(text.find_last_not_of(' ') + 1);
        }
        texts[point] = text;
    }
    return texts;
}

bool greek(char32_t point) { return (point >= 0x0370 && point <= 0x03FF) || (point >= 0x1F00 && point <= 0x1FFF); }

// A Greek letter with another Greek letter before or after it, past any
// combining marks in between.
bool in_greek_word(const std::vector<char32_t>& points, std::size_t at) {
    if (!greek(points[at])) return false;
    for (const int step : {-1, 1}) {
        for (std::ptrdiff_t next = static_cast<std::ptrdiff_t>(at) + step;
             next >= 0 && next < static_cast<std::ptrdiff_t>(points.size()); next += step) {
            const char32_t point = points[static_cast<std::size_t>(next)];
            if (greek(point)) return true;
            if (point < 0x0300 || point > 0x036F) break;
        }
    }
    return false;
}

std::string in_code_page_437_by_rule(const std::string& line) {
    static const std::map<char32_t, char> cp437 = code_page_437_bytes();
    static const std::map<char32_t, std::string> transliterated = transliterations();
    const std::optional<std::vector<char32_t>> points = utf8_code_points(line);
    bool high = false;
    for (const char byte : line) high = high || static_cast<unsigned char>(byte) >= 0x80;
    if (!points || !high) return line;
    std::string out;
    for (std::size_t at = 0; at < points->size(); ++at) {
        const char32_t point = (*points)[at];
        if (point < 0x80) out += static_cast<char>(point);
        else if (point == 0x00A0) out += ' ';
        else if (cp437.count(point) && !in_greek_word(*points, at)) out += cp437.at(point);
        else if (const std::optional<std::string> text = look_alike(point)) out += *text;
        else if (transliterated.count(point)) out += transliterated.at(point);
        else out += '?';
    }
    return out;
}

// ---- the display files ---------------------------------------------------

// What the drawn tagline must look like, worked out from its bytes by the
// layout rules alone, none of it from what the writers computed.

// The tagline centred in 76 columns: PadCount is half the free width, a
// half going to the even neighbour (lrint rounds so in the default mode);
// PadCount - 1 spaces go on each side, and the row's closing piece takes up
// whatever the rounding left over.
struct Centred {
    std::string padded;   // the padding, the tagline, the padding
    std::string closing;  // the border piece that closes the ASCII row
};

Centred centred_by_rule(const std::string& tagline) {
    const long free_width = 76 - static_cast<long>(tagline.size());
    const long pad_count = std::lrint(static_cast<double>(free_width) / 2);
    const std::string pad(pad_count >= 2 ? static_cast<std::size_t>(pad_count - 1) : 0, ' ');
    Centred centred;
    centred.padded = pad + tagline + pad;
    if (2 * pad_count == free_width) centred.closing = " \xB3";
    else if (2 * pad_count < free_width) centred.closing = "  \xB3";
    else centred.closing = "\xB3";
    return centred;
}

// The tagline as drawn: a tab is a space, any other byte below 0x20 and
// DEL a "?", every other byte itself.
std::string drawn_by_rule(const std::string& tagline) {
    std::string drawn;
    for (const char byte : tagline) {
        const auto code = static_cast<unsigned char>(byte);
        drawn += code == '\t' ? ' ' : code < 0x20 || code == 0x7F ? '?' : byte;
    }
    return drawn;
}

bool holds_other_than_spaces(const std::string& text) { return text.find_first_not_of(' ') != std::string::npos; }

std::string without_trailing_spaces(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A row cut from the front of `text`: of all its starts up to `width`
// bytes that hold a byte other than a space and are followed by a space
// (or, when `end_counts`, by the end of the text), the longest, its
// trailing spaces off; with none, the first `width` bytes. `taken` is
// where the start ends.
std::string row_by_rule(const std::string& text, std::size_t width, bool end_counts, std::size_t& taken) {
    std::size_t best = 0;
    for (std::size_t length = 1; length <= width && length <= text.size(); ++length) {
        const bool followed = length == text.size() ? end_counts : text[length] == ' ';
        if (followed && holds_other_than_spaces(text.substr(0, length))) best = length;
    }
    if (best == 0) {
        taken = std::min(width, text.size());
        return text.substr(0, taken);
    }
    taken = best;
    return without_trailing_spaces(text.substr(0, best));
}

// The rows of a text: itself when it fits in `width`, else cut row by
// row, the spaces after each break skipped, until only spaces are left.
// Past `limit` rows the last is made again from where it started, to at
// most `width` - 3 bytes followed by a space, then "..."; `shown` is the
// text up to that row's end and the "...".
std::vector<std::string> rows_by_rule(const std::string& text, std::size_t width, std::size_t limit,
                                      std::string& shown) {
    shown = text;
    if (text.size() <= width) return {text};
    std::vector<std::string> rows;
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (at < text.size() && (rows.empty() || holds_other_than_spaces(text.substr(at)))) {
        std::size_t taken = 0;
        starts.push_back(at);
        rows.push_back(row_by_rule(text.substr(at), width, true, taken));
        at += taken;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    if (rows.size() > limit) {
        std::size_t taken = 0;
        const std::size_t last = starts[limit - 1];
        const std::string cut = row_by_rule(text.substr(last), width - 3, false, taken);
        shown = text.substr(0, last + cut.size()) + "...";
        rows.resize(limit);
        rows.back() = cut + "...";
    }
    return rows;
}

// The box rows and the RIP rows of a drawn tagline, and what each shows.
struct Layout {
    std::vector<std::string> box, rip;
    std::string box_shows, rip_shows;
};

Layout layout_by_rule(const std::string& tagline) {
    Layout layout;
    layout.box = rows_by_rule(tagline, 74, 3, layout.box_shows);
    layout.rip = rows_by_rule(layout.box_shows, 63, 7, layout.rip_shows);
    return layout;
}

// A panel row of the ASCII file: its left side, the centred row and the
// closing piece.
std::string ascii_row_by_rule(const std::string& row) {
    const Centred centred = centred_by_rule(row);
    return " \xB3" + centred.padded + centred.closing + "\r\n";
}

const std::string kEmptyPanelRow = " \xB3" + std::string(75, ' ') + "\xB3\r\n";

// Rows 5 to 7 of the ASCII file: the box rows from row 5 down, the panel's
// empty rows after them.
std::string ascii_rows_by_rule(const Layout& layout) {
    std::string rows;
    for (const std::string& row : layout.box) rows += ascii_row_by_rule(row);
    for (std::size_t left = 3 - layout.box.size(); left > 0; --left) rows += kEmptyPanelRow;
    return rows;
}

// The ANSI lines after the frame: each centred row at column 3 of its
// screen row (from 9, or from 8 for three rows), the last then moving the
// cursor below the picture, resetting the attributes and pausing for Enter.
std::string ansi_lines_by_rule(const Layout& layout) {
    std::string lines;
    const std::size_t first = layout.box.size() == 3 ? 8 : 9;
    for (std::size_t i = 0; i < layout.box.size(); ++i) {
        lines += "\x1b[" + std::to_string(first + i) + ";3H" + centred_by_rule(layout.box[i]).padded;
        if (i + 1 == layout.box.size()) lines += "\x1b[15;1H\x1b[0m\x1b[255D\x01";
        lines += "\r\n";
    }
    return lines;
}

// A RIP text parameter: each "\", "|" and "!" behind a "\"; laid out in
// `room` bytes on its first line and 78 on each further one, a "\" ending
// each line that goes on, and never a pair cut in two.
std::string rip_parameter_by_rule(const std::string& text, std::size_t room) {
    std::string lines;
    std::size_t used = 0;
    for (const char byte : text) {
        const std::string unit = byte == '\\' || byte == '|' || byte == '!' ? std::string{'\\', byte}
                                                                            : std::string(1, byte);
        if (used + unit.size() > room) {
            lines += "\\\r\n";
            used = 0;
            room = 78;
        }
        lines += unit;
        used += unit.size();
    }
    return lines + "\r\n";
}

// The RIP text: the first row after the 42-byte prefix of line 5, 36 bytes
// of room; each further row k a text command of its own at x = 40 and
// y = 115 + 10k, in two base-36 digits, with 71 bytes of room.
std::string rip_text_by_rule(const Layout& layout) {
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text = rip_parameter_by_rule(layout.rip.front(), 36);
    for (std::size_t k = 1; k < layout.rip.size(); ++k) {
        const std::size_t y = 115 + 10 * k;
        text += std::string("!|@14") + digits[y / 36] + digits[y % 36] + rip_parameter_by_rule(layout.rip[k], 71);
    }
    return text;
}

// All three files but the drawn tagline's own bytes, which are the same for
// every tagline; taken from a run on "x", whose rows the rules above must
// find in the places they belong.
struct Frame {
    std::string ascii_before, ascii_after, ansi_before, rip_before, rip_after;
};

// Each display file of the tagline, written as a run writes them.
void write_all(lumeko::RunState& state, const std::string& dir) {
    const lumeko::DisplayTagline tagline = lumeko::lay_out_tagline(state.Tagline);
    lumeko::DisplaySet file;
    for (std::size_t row = 0; row < lumeko::kDisplayFileCount; ++row) {
        state.DisplayPaths[row].Path = dir + "/T." + std::string(lumeko::kDisplayFiles[row].extension);
        lumeko::display_writer(row)(state.DisplayPaths[row].Path, tagline, file);
    }
}

std::string read_display(const lumeko::RunState& state, lumeko::DisplayFile row) {
    return read_whole(state.DisplayPaths[row].Path);
}

Frame frame_of_plain_tagline(const std::string& dir) {
    lumeko::RunState state;
    state.Tagline = "x";
    write_all(state, dir);
    const std::string ascii = read_display(state, lumeko::ascii_display),
                      ansi = read_display(state, lumeko::ansi_display), rip = read_display(state, lumeko::rip_display);
    Frame frame;
    const Layout x = layout_by_rule("x");
    const std::string rows = ascii_rows_by_rule(x);
    const std::size_t row_at = ascii.find(rows);
    if (row_at == std::string::npos) oracle_failed("ASCII file of \"x\" without its rows");
    frame.ascii_before = ascii.substr(0, row_at);
    frame.ascii_after = ascii.substr(row_at + rows.size());
    if (line_ends_in(frame.ascii_before) != 4) oracle_failed("ASCII tagline not on row 5");

    const std::string line11 = ansi_lines_by_rule(x);
    if (ansi.size() < line11.size() || ansi.compare(ansi.size() - line11.size(), line11.size(), line11) != 0)
        oracle_failed("ANSI file of \"x\" without its last line");
    frame.ansi_before = ansi.substr(0, ansi.size() - line11.size());
    if (line_ends_in(frame.ansi_before) != 10) oracle_failed("ANSI tagline not on line 11");

    const std::string prefix_end = "|@1437";  // the text command at (40, 115)
    const std::size_t text_at = rip.find(prefix_end + rip_text_by_rule(x));
    if (text_at == std::string::npos) oracle_failed("RIP file of \"x\" without its text");
    frame.rip_before = rip.substr(0, text_at + prefix_end.size());
    frame.rip_after = rip.substr(frame.rip_before.size() + rip_text_by_rule(x).size());
    if (line_ends_in(frame.rip_before) != 4 || frame.rip_before.size() - frame.rip_before.rfind("\r\n") - 2 != 42)
        oracle_failed("RIP text not after the 42-byte prefix of line 5");
    return frame;
}

// What `lumeko --check` tells of the same tag file: a run that fails
// where the check says one would, as many taglines, and the tagline drawn
// the same, with the rows and the cut the rules give the files.
struct CheckedTagline {
    std::string drawn;
    lumeko::LaidOutTagline laid_out;
};

lumeko::TagFileSummary check_of(const std::string& path, std::uint64_t number, CheckedTagline& seen) {
    lumeko::TextReader file;
    try {
        file.open_for_reading(path);
    } catch (const lumeko::RunFailure&) {
        // Refused at the opening, as a UTF-32 file is: a run fails there too.
        lumeko::TagFileSummary refused;
        refused.run_would_fail = true;
        return refused;
    }
    lumeko::TagFileCheckHooks hooks;
    hooks.finding = [](std::uint64_t, std::string_view) {};
    hooks.tagline = [&](std::uint64_t at, std::string_view drawn, const lumeko::LaidOutTagline& laid_out) {
        if (at == number) seen = {std::string(drawn), laid_out};
    };
    return lumeko::check_tag_file(file, lumeko::laid_out_as_written, hooks);
}

void check_agrees(const CheckedTagline& seen, const std::string& tagline, const Layout& layout) {
    if (seen.drawn != tagline) oracle_failed("the check drew another tagline");
    const lumeko::LaidOutTagline& told = seen.laid_out;
    if (told.rows != layout.box.size()) oracle_failed("the check's rows differ");
    const bool box_cut = layout.box_shows != tagline, rip_cut = layout.rip_shows != layout.box_shows;
    if (told.cut != (box_cut || rip_cut)) oracle_failed("the check's cut differs");
    if (!told.cut) return;
    const std::vector<std::string>& rows = box_cut ? layout.box : layout.rip;
    const std::string& shows = box_cut ? layout.box_shows : layout.rip_shows;
    if (told.cut_in_rip_text == box_cut || told.cut_row != rows.size() || told.cut_row_text != rows.back() ||
        told.kept != shows.size() - 3)
        oracle_failed("the check's cut is not where the files cut");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = scratch_directory();
    static const Frame frame = frame_of_plain_tagline(dir);
    static InputFile input;
    static int console_fd = open("/dev/null", O_WRONLY);

    // The first four bytes pick the time of day, the rest is the tag file.
    std::uint32_t clock = 0;
    if (size >= 4) std::memcpy(&clock, data, 4);
    const std::string bytes = size >= 4 ? std::string(reinterpret_cast<const char*>(data) + 4, size - 4) : "";
    input.set(bytes);
    const ReferenceLines expected = reference_file_lines(bytes);
    const bool refused = lumeko_reference::starts_as_utf32(bytes);

    lumeko::TimeOfDay time;
    time.hundredths = static_cast<int>(clock % 100);
    time.seconds = static_cast<int>(clock / 100 % 60);
    time.minutes = static_cast<int>(clock / 6000 % 60);
    time.hours = static_cast<int>(clock / 360000 % 24);
    lumeko::RandomGenerator random;
    random.seed_random(time);

    for (const lumeko::DisplayFileRow& row : lumeko::kDisplayFiles)
        unlink((dir + "/T." + std::string(row.extension)).c_str());
    lumeko::RunState state;
    state.TagFilePath = input.path();
    lumeko::Console console(console_fd, -1, false);
    lumeko::TextReader file;
    lumeko::DisplaySet display;
    try {
        lumeko::choose_tagline(state, file, display, console, random);
    } catch (const lumeko::RunFailure&) {
        if (!refused && !expected.too_long && expected.tagline_count() > 0)
            oracle_failed("choosing failed on a good file");
        CheckedTagline none;
        if (!check_of(input.path(), 0, none).run_would_fail) oracle_failed("the check passed a file a run fails on");
        return 0;
    }
    if (refused) oracle_failed("a tagline from a UTF-32 file");
    if (expected.too_long || expected.tagline_count() == 0) oracle_failed("a tagline from a file that has none");
    if (state.TagCount != expected.tagline_count()) oracle_failed("count differs");
    if (state.SelectedNumber < 1 || state.SelectedNumber > state.TagCount) oracle_failed("number out of range");
    if (state.Tagline != drawn_by_rule(in_code_page_437_by_rule(expected.taglines()[state.SelectedNumber - 1])))
        oracle_failed("not the drawn line, in code page 437 where it was UTF-8, its control bytes harmless");
    file.close_file();

    write_all(state, dir);
    const Layout layout = layout_by_rule(state.Tagline);
    if (read_display(state, lumeko::ascii_display) !=
        frame.ascii_before + ascii_rows_by_rule(layout) + frame.ascii_after)
        oracle_failed("ASCII file differs");
    if (read_display(state, lumeko::ansi_display) != frame.ansi_before + ansi_lines_by_rule(layout))
        oracle_failed("ANSI file differs");
    if (read_display(state, lumeko::rip_display) != frame.rip_before + rip_text_by_rule(layout) + frame.rip_after)
        oracle_failed("RIP file differs");

    CheckedTagline seen;
    const lumeko::TagFileSummary checked = check_of(input.path(), state.SelectedNumber, seen);
    if (checked.run_would_fail || checked.taglines != state.TagCount) oracle_failed("the check counted otherwise");
    check_agrees(seen, state.Tagline, layout);
    return 0;
}
