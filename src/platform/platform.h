#pragma once
// Everything lumeko asks of the operating system, in the program's own
// terms: open a file to read and read it in blocks, replace a display file
// atomically, look into a directory, write to the console and take one key
// from it, notice the break key, read the local clock, and draw a few
// unpredictable bytes. This is the only header that stands between the
// program and the system; each system has its own folder beside this one
// that implements it, and nothing outside those folders includes a system
// header.
//
// Every failure throws RunFailure, the run's error trap, but that of the
// random bytes, which have a fallback. A call that may block acts on a
// noted signal first and again when the signal cuts it short, so a break
// is never swallowed by a read or write that waits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumeko::platform {

// An open file: a descriptor on POSIX systems, a handle on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// ---- files ------------------------------------------------------------

// What tells one file from another, and a file from itself rewritten.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool regular = false;

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns && changed_ns == other.changed_ns && regular == other.regular;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// An existing file that is not a directory, opened to read from the top.
FileHandle open_existing_file(const std::string& path);
// Up to `size` bytes into `into`; 0 at the end of the file.
std::size_t read_block(FileHandle file, char* into, std::size_t size);
// Moves the reading position; false where the file cannot seek.
bool seek_to(FileHandle file, std::uint64_t offset);
FileIdentity identity_of(FileHandle file);
void close_reading_file(FileHandle file);

// A display file being written. A regular file (or a new one) is written
// to a temporary beside it, which takes its place only once complete and
// on disk; a device such as /dev/null is written in place.
struct Replacement {
    FileHandle file = kNoFile;
    std::string target;     // the display path, resolved
    std::string temporary;  // empty when written in place
    bool keep_mode = false;
    std::uint32_t mode = 0;  // the target's permission bits, kept
};

Replacement begin_replacement(const std::string& target);
// All of the bytes, or the error trap (a full disk among others).
void write_all(FileHandle file, const char* bytes, std::size_t size);
// Syncs the new file and puts it in place of the target.
void commit_replacement(Replacement& replacement);
// Closes and removes the temporary: the target keeps its old contents.
void abandon_replacement(Replacement& replacement);

// ---- directories ------------------------------------------------------

// Whether anything (a file, a directory, a link) has that name.
bool entry_exists(const std::string& path);
// Calls `each` with every name in the directory but . and ..; nothing when
// it cannot be listed.
void list_directory(const std::string& directory, const std::function<void(std::string_view)>& each);

// ---- paths ------------------------------------------------------------

// The length of the drive or network share a path starts with, where the
// system has such names: "C:" (the current directory of drive C), "C:\",
// "\\server\share\" ("/" separating as well as "\"). 0 when the path
// starts with none, and always 0 on a system without drives, where a
// colon in a path is a refused character like any other.
std::size_t drive_or_share_prefix(std::string_view path);

// ---- the command line -------------------------------------------------

// The command line after the program's name, as the system handed it over
// whole (in the console's code page), where it has one; nothing where the
// program only gets its arguments already split, which are then joined.
std::optional<std::string> typed_command_tail();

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
ConsoleWrite write_console(FileHandle console, std::string_view bytes);
// Whether the sysop's terminal takes UTF-8, as the locale the run was
// started in (LC_ALL, LC_CTYPE, LANG) says; the program's own stays "C".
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

// ---- the break key and termination signals ----------------------------

// From here on, the break key and the signals that end a run are only
// noted, for the run to act on; a closed pipe and a file grown past its
// size limit are ignored (the write fails instead).
void install_break_watch();
// The signal noted first, or 0.
int noted_signal();

// ---- the clock --------------------------------------------------------

struct LocalTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;  // 0 to 60: a leap second is 60
    int hundredths = 0;
};
LocalTime local_time_of_day();

// ---- randomness -------------------------------------------------------

// Fills `into` with `size` unpredictable bytes from the system, never
// waiting for them. False, and not the trap, when it has none to give at
// once (early in boot, say): the caller then seeds from something else.
bool random_bytes(unsigned char* into, std::size_t size);

}  // namespace lumeko::platform
