// SPDX-License-Identifier: MIT
#pragma once
// The local console: the sysop's screen while the run reports its progress.
// It models the 80-column PC text screen the messages were laid out for:
// colours from the 16-colour PC palette, a cursor column, and the rule that
// a piece of text that does not fit in the rest of the line starts on the
// next one. On a terminal the colours become ANSI SGR sequences; when the
// output goes to a file or a pipe (cron mail, a BBS event log) it is plain
// bytes with CR LF line ends and no escape sequence at all.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/handles.h"

namespace lumeko {

inline constexpr int kScreenColumns = 80;

// The PC palette numbers the run uses.
enum PcColour : int {
    black = 0,
    grey = 7,
    light_blue = 9,
    light_green = 10,
    light_cyan = 11,
    light_red = 12,
    yellow = 14,
    bright_white = 15,
};

// " 5 ", " 0 ", " 1E+07 ", " 1.234568E+07 ": a sign position, the value to
// seven significant digits, a trailing space.
std::string format_console_number(std::int64_t value);

class Console {
public:
    // terminal: whether `out` is a terminal (colours and clearing), decided
    // by the caller so tests can drive either mode; utf8_terminal: whether
    // that terminal takes UTF-8, so code page 437 can be drawn on it.
    Console(platform::FileHandle out, platform::FileHandle in, bool terminal, bool utf8_terminal = false);
    // Sends what is still queued, as finish does.
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void clear_screen();
    void set_colour(int foreground, int background);
    void show_text(std::string_view bytes);
    void show_line(std::string_view bytes);
    void show_number(std::int64_t value, bool end_line);

    // After a break: "*Break*" on a line of its own, then, when the sysop is
    // really at a terminal, a prompt and one key.
    void show_break();
    // Until finish: a break key typed at the terminal is not echoed.
    void hold_terminal();
    // Puts the terminal's attributes and settings back as the run found them.
    void finish();

private:
    void place_piece(std::string_view bytes);
    void put_bytes(std::string_view bytes);
    void new_line();
    void emit(std::string_view bytes);
    void flush();
    std::string colour_sequence() const;

    platform::FileHandle out_;
    platform::FileHandle in_;
    bool terminal_;
    bool utf8_terminal_;
    platform::ConsoleHold hold_;
    int foreground_ = grey;
    int background_ = black;
    // 1 to 80; 81 means a byte went into column 80 and the line break waits
    // for the next byte. Counted as bytes are queued for the screen.
    int column_ = 1;
    // The bytes of the line not yet written, and the column it began in.
    std::string pending_;
    int pending_column_ = 1;
};

}  // namespace lumeko
