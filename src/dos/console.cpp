// SPDX-License-Identifier: MIT
#include "dos/console.h"

#include <cstdio>
#include <string>
#include <utility>

#include "base/failure.h"
#include "dos/code_page_437.h"
#include "platform/console.h"
#include "platform/handles.h"
#include "platform/system.h"

namespace lumeko {

namespace {

constexpr std::size_t kPlainDigits = 7;  // from eight digits on, the exponent form

// PC palette order (blue before red) to the ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kNewLine = "\r\n";

constexpr char kPlaceholder = '?';
constexpr unsigned char kSpace = 0x20;  // the bytes below it are the C0 controls
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstHighByte = 0x80;

// What the screen gets for text bytes, each taking one column whatever it
// becomes. A control byte (ESC above all, or a bare LF from a Unix tag file)
// would drive the terminal or break a log's lines, so it shows as "?". The
// upper half of code page 437 is drawn as its characters where the terminal
// takes UTF-8, and is "?" on any other terminal, where a byte such as 0x9B
// could start a control sequence; a log keeps those bytes as they are.
std::string screen_bytes(std::string_view text, bool terminal, bool utf8_terminal) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kSpace || byte == kDelete) shown += kPlaceholder;
        else if (byte < kFirstHighByte || !terminal) shown += c;
        else if (utf8_terminal) shown += code_page_437_as_utf8(byte);
        else shown += kPlaceholder;
    }
    return shown;
}

}  // namespace

std::string format_console_number(std::int64_t value) {
    std::string sign = value < 0 ? "-" : " ";
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (digits.size() <= kPlainDigits) return sign + digits + " ";
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.6E", static_cast<double>(magnitude));
    std::string text = scientific;
    std::size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.') mantissa.pop_back();
    return sign + mantissa + text.substr(e) + " ";
}

Console::Console(platform::FileHandle out, platform::FileHandle in, bool terminal, bool utf8_terminal)
    : out_(out), in_(in), terminal_(terminal), utf8_terminal_(utf8_terminal) {}

Console::~Console() {
    try {
        flush();
    } catch (const RunInterrupted&) {
        // The run is over already: a signal now has nothing left to stop.
    }
}

void Console::clear_screen() {
    platform::act_on_pending_signal();
    // Erasing uses the colour in force, as a PC screen is blanked.
    if (terminal_) emit(colour_sequence() + "\x1b[2J\x1b[H");
    column_ = 1;
}

void Console::set_colour(int foreground, int background) {
    platform::act_on_pending_signal();
    foreground_ = foreground;
    background_ = background;
    if (terminal_) emit(colour_sequence());
}

void Console::show_text(std::string_view bytes) {
    platform::act_on_pending_signal();
    place_piece(bytes);
}

void Console::show_line(std::string_view bytes) {
    platform::act_on_pending_signal();
    place_piece(bytes);
    new_line();
}

void Console::show_number(std::int64_t value, bool end_line) {
    platform::act_on_pending_signal();
    place_piece(format_console_number(value));
    if (end_line) new_line();
}

void Console::show_break() {
    if (column_ != 1) new_line();
    put_bytes("*Break*");
    new_line();
    if (!terminal_ || !platform::is_terminal(in_)) return;
    platform::wait_for_one_key(in_, [this] {
        put_bytes("Hit any key to return to system");
        flush();
    });
    new_line();
}

void Console::hold_terminal() {
    if (terminal_) hold_ = platform::hold_console(out_);
}

void Console::finish() {
    if (terminal_) emit("\x1b[0m");
    flush();
    platform::release_console(hold_);
}

// A piece that does not fit in the rest of the line starts on the next one,
// unless the cursor is already at the start of a line.
void Console::place_piece(std::string_view bytes) {
    std::size_t rest = static_cast<std::size_t>(kScreenColumns + 1 - column_);
    if (bytes.size() > rest && column_ != 1) new_line();
    put_bytes(bytes);
}

// Queued a screen line at a time, the cursor column moved as its bytes go:
// a write cut short by a break puts the column back where the screen
// really is (see flush), so "*Break*" still lands on a line of its own.
void Console::put_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
        if (column_ > kScreenColumns) new_line();  // the line break that was waiting
        const std::string_view part = bytes.substr(0, static_cast<std::size_t>(kScreenColumns + 1 - column_));
        bytes.remove_prefix(part.size());
        emit(screen_bytes(part, terminal_, utf8_terminal_));
        column_ += static_cast<int>(part.size());
    }
}

void Console::new_line() {
    emit(kNewLine);
    column_ = 1;
    flush();
}

// The bytes wait for the end of their line, so that a line goes out in one
// write: its colours, its text and its line end together.
void Console::emit(std::string_view bytes) {
    if (pending_.empty()) pending_column_ = column_;
    pending_ += bytes;
}

// Console output is best effort: a closed pipe or a full log must not stop
// the display files from being written.
void Console::flush() {
    const std::string line = std::move(pending_);
    pending_.clear();
    const int queued_column = column_;
    std::string_view rest = line;
    while (!rest.empty()) {
        const platform::ConsoleWrite put = platform::write_console(out_, rest);
        if (put.interrupted) {
            rest.remove_prefix(put.written);
            // Should the signal end the run here, the column is where the
            // screen really is: where the line began if none of it is out,
            // else no longer at the start of a line.
            const bool begun = rest.size() < line.size();
            column_ = begun && pending_column_ == 1 ? 2 : pending_column_;
            platform::act_on_pending_signal();
            column_ = queued_column;
            continue;
        }
        if (put.written == 0) return;
        rest.remove_prefix(put.written);
    }
}

std::string Console::colour_sequence() const {
    int foreground = kAnsiColour[foreground_ & 7] + (foreground_ >= 8 ? 90 : 30);
    int background = kAnsiColour[background_ & 7] + 40;
    return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) + "m";
}

}  // namespace lumeko
