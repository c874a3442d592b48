// SPDX-License-Identifier: MIT
// The console on Windows: a console window, or whatever standard output
// was sent to (a file, a pipe), which gets the very bytes a Linux run
// writes.

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/handles.h"
#include "platform/win32/colour_sequences.h"
#include "platform/win32/win32_support.h"

namespace lumeko::platform {

namespace {

constexpr char kEscape = '\x1b';
// What "\x1b[0m" puts back without colour sequences: a PC screen's own
// light grey on black.
constexpr WORD kPlainAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

bool console_mode(HANDLE console, DWORD& mode) { return GetConsoleMode(console, &mode) != 0; }

// An ANSI colour number (0 black, 1 red, 2 green, ... 7 white) as the
// console's colour bits, which run blue, green, red.
WORD console_colour(int ansi) {
    return static_cast<WORD>(((ansi & 1) ? FOREGROUND_RED : 0) | ((ansi & 2) ? FOREGROUND_GREEN : 0) |
                             ((ansi & 4) ? FOREGROUND_BLUE : 0));
}

// The console's attributes after an SGR sequence such as "0;93;40": a
// reset, a foreground (30-37, 90-97 bright) and a background (40-47).
WORD attributes_for(const std::string& parameters, WORD current) {
    WORD attributes = current;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = parameters.find(';', start);
        const int value = std::atoi(parameters.substr(start, end - start).c_str());
        if (value == 0) attributes = kPlainAttributes;
        else if (value >= 30 && value <= 37)
            attributes = static_cast<WORD>((attributes & 0xF0) | console_colour(value - 30));
        else if (value >= 90 && value <= 97)
            attributes = static_cast<WORD>((attributes & 0xF0) | console_colour(value - 90) | FOREGROUND_INTENSITY);
        else if (value >= 40 && value <= 47)
            attributes = static_cast<WORD>((attributes & 0x0F) | (console_colour(value - 40) << 4));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return attributes;
}

// Blanks the whole screen buffer in the colour in force.
void clear_console(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(console, L' ', cells, {0, 0}, &done);
    FillConsoleOutputAttribute(console, info.wAttributes, cells, {0, 0}, &done);
}

bool write_characters(HANDLE console, std::string_view utf8) {
    const std::wstring text = wide_from_utf8(utf8);
    DWORD done = 0;
    return text.empty() || WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

// A console without colour sequences: the few the console piece sends
// (colours, clearing, the cursor home) done through the console's own
// calls, the text between them written as characters.
bool write_translated(HANDLE console, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t escape = bytes.find(kEscape);
        if (!write_characters(console, bytes.substr(0, escape))) return false;
        if (escape == std::string_view::npos) return true;
        bytes.remove_prefix(escape + 1);
        if (bytes.empty() || bytes[0] != '[') continue;
        std::size_t end = 1;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end == bytes.size()) return true;
        const std::string parameters(bytes.substr(1, end - 1));
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(console, &info);
        switch (bytes[end]) {
        case 'm': SetConsoleTextAttribute(console, attributes_for(parameters, info.wAttributes)); break;
        case 'J': clear_console(console); break;
        case 'H': SetConsoleCursorPosition(console, {0, 0}); break;
        default: break;
        }
        bytes.remove_prefix(end + 1);
    }
    return true;
}

}  // namespace

FileHandle standard_output() { return file_of(GetStdHandle(STD_OUTPUT_HANDLE)); }
FileHandle standard_input() { return file_of(GetStdHandle(STD_INPUT_HANDLE)); }

bool is_terminal(FileHandle console) {
    DWORD mode = 0;
    return console_mode(handle_of(console), mode);
}

ConsoleWrite write_console(FileHandle console, std::string_view bytes) {
    const HANDLE handle = handle_of(console);
    DWORD mode = 0;
    if (console_mode(handle, mode)) {
        const bool written = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ? write_characters(handle, bytes)
                                                                         : write_translated(handle, bytes);
        if (!written) return {0, GetLastError() == ERROR_OPERATION_ABORTED};
        return {bytes.size(), false};
    }
    DWORD put = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr))
        return {0, GetLastError() == ERROR_OPERATION_ABORTED};
    return {put, false};
}

bool console_takes_utf8() { return true; }

ConsoleHold hold_console(FileHandle console) {
    const HANDLE handle = handle_of(console);
    DWORD mode = 0;
    if (!console_mode(handle, mode)) return {};
    ConsoleHold hold;
    hold.console = console;
    hold.console_settings_saved = true;
    hold.code_page = GetConsoleOutputCP();
    hold.output_mode = mode;
    // Code page 437 for the run: the line on standard error, the names in
    // it as the sysop wrote them, show as callers see the same bytes.
    SetConsoleOutputCP(437);
    switch_to_colour_sequences(handle, mode);
    // An older console moves the cursor on as soon as a character fills
    // the last column, so the line end that follows a full 80-column line
    // would leave a blank line under it. The console piece ends every line
    // itself; without colour sequences the console is told not to.
    DWORD in_force = 0;
    if (console_mode(handle, in_force) && !(in_force & ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        SetConsoleMode(handle, in_force & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
    return hold;
}

void release_console(ConsoleHold& hold) {
    if (hold.console_settings_saved) {
        SetConsoleMode(handle_of(hold.console), hold.output_mode);
        SetConsoleOutputCP(hold.code_page);
    }
    hold = {};
}

void write_error_line(std::string_view line) {
    std::string text(line);
    text += "\r\n";
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    std::string_view rest = text;
    while (!rest.empty()) {
        DWORD put = 0;
        if (!WriteFile(error, rest.data(), static_cast<DWORD>(rest.size()), &put, nullptr) || put == 0) return;
        rest.remove_prefix(put);
    }
}

void wait_for_one_key(FileHandle keyboard, const std::function<void()>& show_prompt) {
    const HANDLE handle = handle_of(keyboard);
    DWORD saved = 0;
    if (!console_mode(handle, saved)) {
        show_prompt();
        char key;
        DWORD got = 0;
        ReadFile(handle, &key, 1, &got, nullptr);
        return;
    }
    SetConsoleMode(handle, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    // The break that led here is acted on; only another one ends the wait.
    if (break_event()) ResetEvent(break_event());
    // Keys typed before the prompt do not count; the prompt follows the
    // flush so that a key pressed as soon as it shows is not lost.
    FlushConsoleInputBuffer(handle);
    show_prompt();
    const HANDLE waits[2] = {handle, break_event()};
    const DWORD count = waits[1] ? 2 : 1;
    for (bool pressed = false; !pressed;) {
        // Another break cuts the wait short; either way the run ends.
        if (WaitForMultipleObjects(count, waits, FALSE, INFINITE) != WAIT_OBJECT_0) break;
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(handle, &record, 1, &got)) break;
        if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            // Shift, Ctrl and Alt alone are no key to a caller.
            const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
            pressed = key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU;
        }
    }
    SetConsoleMode(handle, saved);
}

}  // namespace lumeko::platform
