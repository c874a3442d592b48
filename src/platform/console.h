// SPDX-License-Identifier: MIT
#pragma once
// The console: standard output as a terminal, a Windows console or
// whatever it was sent to, the keyboard for the one key after a break, and
// standard error for the sysop's one line. Implemented in console.cpp of
// each system's folder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/handles.h"

namespace lumeko::platform {

// ---- the console ------------------------------------------------------

FileHandle standard_output();
FileHandle standard_input();
bool is_terminal(FileHandle console);

struct ConsoleWrite {
    std::size_t written = 0;
    bool interrupted = false;  // a signal cut it short; the rest may follow
};
// One attempt at writing the bytes; a failure writes nothing and is not
// the trap (a closed pipe must not stop the display files).
//
// On a terminal the bytes are text (UTF-8 where console_takes_utf8), the
// line end CR LF, and these colour sequences, all that the console piece
// sends and all that a Windows console without colour sequences of its
// own gets translated into its calls:
//   ESC [ 0 ; F ; B m  the colour: 0 resets to grey on black, F is 30-37
//                      or 90-97 (bright), B is 40-47; the eight colours
//                      in ANSI order (black, red, green, yellow, blue,
//                      magenta, cyan, white)
//   ESC [ 0 m          back to grey on black, at the end of a run
//   ESC [ 2 J          the whole screen blanked in the colour in force
//   ESC [ H            the cursor to line 1, column 1
// Any other ESC [ sequence is left out there.
ConsoleWrite write_console(FileHandle console, std::string_view bytes);
// Whether the sysop's terminal takes UTF-8, as the locale the run was
// started in (LC_ALL, LC_CTYPE, LANG) says; no locale is loaded, and the
// program's own stays "C". Asked only of a terminal.
// A Windows console always does: write_console hands it the characters.
bool console_takes_utf8();

// While a run holds a terminal it is the foreground job of, a break key
// typed there is not echoed as "^C", so "*Break*" starts a line of its own.
// A Windows console is switched to code page 437 and, where it can, to
// colour sequences for the run. release_console puts back what
// hold_console changed, however the run ends.
struct ConsoleHold {
    FileHandle console = kNoFile;
    bool break_echo_silenced = false;
    // Where the console has its own code page and modes (Windows), those
    // it had before the run.
    bool console_settings_saved = false;
    std::uint32_t code_page = 0;
    std::uint32_t output_mode = 0;
};
ConsoleHold hold_console(FileHandle console);
void release_console(ConsoleHold& hold);

// One line for the sysop on standard error (a line end is added), as any
// command-line tool reports what went wrong; best effort like the console.
void write_error_line(std::string_view line);
// With the keyboard emptied and keys neither echoed nor waiting for Enter,
// shows the prompt and waits for one key; the terminal is then put back.
void wait_for_one_key(FileHandle keyboard, const std::function<void()>& show_prompt);

}  // namespace lumeko::platform
