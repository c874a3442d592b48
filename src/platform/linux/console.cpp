// SPDX-License-Identifier: MIT
// The console on a POSIX system: a terminal or whatever standard output
// was sent to.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "platform/console.h"
#include "platform/handles.h"

namespace lumeko::platform {

FileHandle standard_output() { return STDOUT_FILENO; }
FileHandle standard_input() { return STDIN_FILENO; }

bool is_terminal(FileHandle console) { return isatty(static_cast<int>(console)) == 1; }

ConsoleWrite write_console(FileHandle console, std::string_view bytes) {
    ssize_t put = write(static_cast<int>(console), bytes.data(), bytes.size());
    if (put < 0) return {0, errno == EINTR};
    return {static_cast<std::size_t>(put), false};
}

bool console_takes_utf8() {
    // Read from the environment by the locale rules, without loading a
    // locale: asking the C library would read its locale files on every
    // run, and the program's own locale stays "C", so the upper-casing of
    // the command tail never depends on the sysop's language.
    return locale_takes_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

namespace {

// Changes the terminal's settings even when the run has meanwhile been put
// in the background, where the change would otherwise stop it (SIGTTOU).
void set_terminal(int fd, const termios& settings) {
    sigset_t tty_output, saved;
    sigemptyset(&tty_output);
    sigaddset(&tty_output, SIGTTOU);
    sigprocmask(SIG_BLOCK, &tty_output, &saved);
    while (tcsetattr(fd, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

ConsoleHold hold_console(FileHandle console) {
    const int fd = static_cast<int>(console);
    termios settings{};
    // A run in the background leaves the settings to the job that has the
    // terminal; no ^C from there reaches it anyway.
    if (tcgetattr(fd, &settings) != 0 || tcgetpgrp(fd) != getpgrp()) return {};
    if ((settings.c_lflag & ECHOCTL) == 0) return {};
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    set_terminal(fd, settings);
    return {console, true};
}

void release_console(ConsoleHold& hold) {
    const int fd = static_cast<int>(hold.console);
    termios settings{};
    if (hold.break_echo_silenced && tcgetattr(fd, &settings) == 0) {
        settings.c_lflag |= ECHOCTL;
        set_terminal(fd, settings);
    }
    hold = {};
}

void write_error_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t put = write(STDERR_FILENO, rest.data(), rest.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
}

void wait_for_one_key(FileHandle keyboard, const std::function<void()>& show_prompt) {
    const int fd = static_cast<int>(keyboard);
    termios saved{};
    bool one_key_mode = tcgetattr(fd, &saved) == 0;
    if (one_key_mode) {
        termios one_key = saved;
        one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        one_key.c_cc[VMIN] = 1;
        one_key.c_cc[VTIME] = 0;
        // Keys typed before the prompt do not count; the prompt follows the
        // flush so that a key pressed as soon as it shows is not lost.
        tcsetattr(fd, TCSAFLUSH, &one_key);
    }
    show_prompt();
    char key;
    // Another signal cuts the wait short; either way the run ends.
    ssize_t got = read(fd, &key, 1);
    (void)got;
    if (one_key_mode) tcsetattr(fd, TCSANOW, &saved);
}

}  // namespace lumeko::platform
