// The console on a POSIX system: a terminal or whatever standard output
// was sent to.

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace lumeko::platform {

FileHandle standard_output() { return STDOUT_FILENO; }
FileHandle standard_input() { return STDIN_FILENO; }

bool is_terminal(FileHandle console) { return isatty(static_cast<int>(console)) == 1; }

ConsoleWrite write_console(FileHandle console, std::string_view bytes) {
    ssize_t put = write(static_cast<int>(console), bytes.data(), bytes.size());
    if (put < 0) return {0, errno == EINTR};
    return {static_cast<std::size_t>(put), false};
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
