// SPDX-License-Identifier: MIT
#pragma once
// Names and paths as a message shows them on standard error. A name comes
// from CONFIG.TAG, the command line or the text of a link, and may hold any
// byte: a raw tab is invisible, and an escape byte would be obeyed by the
// sysop's terminal, or by whatever later shows the cron mail or the log.

#include <string>
#include <string_view>

namespace lumeko {

// Control bytes (0x00 to 0x1F and 0x7F) become \t, \n, \r, \e or \xNN (two
// lower-case hex digits); bytes from 0x80 up stay where they are
// well-formed UTF-8 outside the C1 controls U+0080 to U+009F, and are
// otherwise shown one by one as \xNN. A character a terminal shows as
// nothing or that turns the text round (a direction control, a zero-width
// space, a line separator: invisible_characters.h) becomes \u{xxxx}, its
// code point in lower-case hex. Printable text comes out as it went
// in, so a name already shown this way is not changed again.
std::string printable_name(std::string_view name);

// What the sysop calls a byte that does not show, or that a path may not
// hold, for messages that name it: "tab", "backspace", "asterisk"; a
// control byte without a common name is a "control character".
std::string byte_name(unsigned char byte);

// The path as a POSIX shell reads it back, for a command a message gives
// the sysop to paste: in single quotes, a ' inside written '\''. Shown by
// printable_name, so that a control byte in it is seen, not obeyed.
std::string shell_quoted(std::string_view path);

// "09", "1b": the byte in two lower-case hex digits, as these messages
// write bytes.
std::string two_hex_digits(unsigned char byte);

}  // namespace lumeko
