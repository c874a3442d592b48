// SPDX-License-Identifier: MIT
#include "program_run.h"

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/printable_name.h"
#include "display/ansi_file.h"
#include "display/ascii_file.h"
#include "display/display_writer.h"
#include "display/rip_file.h"
#include "display/tagline_rows.h"
#include "dos/command_tail.h"
#include "dos/console.h"
#include "dos/display_set.h"
#include "dos/file_work.h"
#include "dos/lock_lines.h"
#include "dos/text_reader.h"
#include "phases/configuration.h"
#include "phases/display_files.h"
#include "phases/random_generator.h"
#include "phases/run_state.h"
#include "phases/tag_selection.h"
#include "platform/console.h"
#include "platform/handles.h"
#include "platform/system.h"

namespace lumeko {

// The picture each display file holds, row by row of kDisplayFiles.
constexpr DisplayWriter kDisplayWriters[] = {write_ascii_file, write_ansi_file, write_rip_file};
static_assert(std::size(kDisplayWriters) == kDisplayFileCount, "one writer for each display file");

DisplayWriter display_writer(std::size_t row) { return kDisplayWriters[row]; }

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitTrapped = 1;
constexpr int kSignalExitBase = 128;

constexpr const char* kDefaultTagFile = "lumeko.def";

// The tag file path, in capitals and as typed: from the system's own
// command tail where it keeps one (Windows), else from the arguments.
void take_command_tail(int argc, char** argv, RunState& state) {
    if (const std::optional<std::string> whole = platform::system_command_tail()) {
        state.TagFilePath = command_tail(*whole);
        state.TagFileTyped = typed_command_tail(*whole);
    } else {
        state.TagFilePath = command_tail(argc, argv);
        state.TagFileTyped = typed_command_tail(argc, argv);
    }
}

// The paths of the set, for its locks and the look-ups made ahead.
std::vector<std::string> display_paths(const RunState& state) {
    std::vector<std::string> paths;
    for (const DisplayPath& display : state.DisplayPaths) paths.push_back(display.Path);
    return paths;
}

void run_sequence(int argc, char** argv, const RunLimits& limits, RunState& state, Console& console, TextReader& reader,
                  DisplaySet& file) {
    RandomGenerator random;
    random.seed_from_source(platform::random_bytes, read_clock);
    console.set_colour(yellow, black);
    console.show_line("Lumeko For RemoteAccess 2.x");
    console.set_colour(bright_white, black);

    take_command_tail(argc, argv, state);
    if (state.TagFilePath.empty()) {
        console.show_line("No TagFile Name Specified, Using Default LUMEKO.DEF");
        state.TagFilePath = state.TagFileTyped = kDefaultTagFile;
    }

    read_configuration(state, reader, file);
    choose_tagline(state, reader, file, console, random);
    const DisplayTagline tagline = lay_out_tagline(state.Tagline);

    for (std::size_t row = 0; row < kDisplayFileCount; ++row) {
        console.set_colour(kDisplayFiles[row].colour, black);
        console.show_line(kDisplayFiles[row].creating_line);
        check_display_path(state, row);
        // From the first file on, until all of them are in place, no other
        // run on this machine writes display files into their directories.
        if (row == 0)
            file.begin_display_set(
                display_paths(state), limits.display_lock_wait,
                [&](std::size_t earlier, std::size_t later) { refuse_one_file_named_twice(state, earlier, later); },
                [&](const std::string& directory) { console.show_line(lock_waiting_line(directory)); });
        display_writer(row)(state.DisplayPaths[row].Path, tagline, file);
    }
    // Only now, with all of them whole and on disk, do callers see the new
    // set; then one sync per directory however many display files it holds.
    file.install_display_set();

    console.clear_screen();
    console.set_colour(light_green, black);
    console.show_line("Thanks For Using Lumeko");
    console.set_colour(light_blue, black);
    console.show_line("A tagline a day keeps the lurkers at bay");
    console.set_colour(light_green, black);
    console.show_line("See Docs For Support Info");
}

// However the run ends, the display file in progress goes first, so that
// nothing the sysop does at a prompt can leave half of it behind, and no
// later signal cuts the ending short.
void end_file_work(TextReader& reader, DisplaySet& file) {
    reader.close_file();
    file.close_all_files();
    platform::disarm_signal_watch();
}

// The console shows the error trap's two fixed lines, in whatever colour is
// current; standard error gets what went wrong, and the exit status tells a
// scheduler that something did.
int end_in_error_trap(Console& console, TextReader& reader, DisplaySet& file, const std::string& error_line) {
    end_file_work(reader, file);
    console.show_line("Error opening file, make sure that all files you are trying to use");
    console.show_line("Exist! :------)");
    platform::write_error_line(error_line);
    return kExitTrapped;
}

// The line on standard error: what failed, and why; and should the set
// have gone into place only in part, which of its files are new. The file
// or path it concerns is shown by the one rule for names in messages; a
// reason that holds a name has it shown so already.
std::string failure_line(const RunFailure& failure, const TextReader& reader, const DisplaySet& file) {
    const std::string& in_use = file.name_in_use().empty() ? reader.name_in_use() : file.name_in_use();
    const std::string& subject = failure.subject().empty() ? in_use : failure.subject();
    std::string line = "lumeko: " + (subject.empty() ? std::string() : printable_name(subject) + ": ") + failure.what();
    const std::vector<std::string>& new_already = file.installed_already();
    for (std::size_t i = 0; i < new_already.size(); ++i)
        line += (i == 0 ? " (new already: " : ", ") + printable_name(new_already[i]) +
                (i + 1 == new_already.size() ? ")" : "");
    return line;
}

int end_after_signal(Console& console, int signal_number) {
    if (signal_number == SIGINT) console.show_break();
    return kSignalExitBase + signal_number;
}

std::string usage_text() {
    return "Usage: lumeko [TAGFILE]\n"
           "       lumeko --help | --version\n"
           "\n"
           "Picks one tagline at random from TAGFILE (default lumeko.def) and writes\n"
           "the three display files named in CONFIG.TAG in the current directory:\n"
           "ASCII, ANSI and RIPscrip, each showing \"Your Tagline Of The Day:\".\n"
           "\n"
           "Exit status: 0 when the files were written, 1 when the run failed,\n"
           "130 after Ctrl-C. See lumeko(1) for the file formats.\n";
}

// Name and version, then the licence in one line as GNU tools print theirs.
std::string version_text() {
    return std::string("lumeko ") + LUMEKO_VERSION + "\n" + "License MIT <https://spdx.org/licenses/MIT.html>.\n";
}

// The answer to --help or --version, on standard output like any Linux
// tool's, written in full or reported as a failure.
int print_answer(const std::string& text) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? kExitCompleted : kExitTrapped;
}

}  // namespace

int run_lumeko(int argc, char** argv, const RunLimits& limits) {
    // Only as the whole command line: any other arguments name a tag file,
    // so a tag file called --help is still reachable as ./--help.
    if (argc == 2) {
        const std::string_view option = argv[1];
        if (option == "--help") return print_answer(usage_text());
        if (option == "--version") return print_answer(version_text());
    }

    const platform::FileHandle out = platform::standard_output();
    // A log or a pipe gets the bytes as they are, whatever the locale.
    const bool terminal = platform::is_terminal(out);
    Console console(out, platform::standard_input(), terminal, terminal && platform::console_takes_utf8());
    FileWork work;
    TextReader reader(work);
    DisplaySet file(work);
    RunState state;
    console.clear_screen();
    platform::install_signal_watch();
    // Only once every signal is noted: whatever ends the run then passes
    // console.finish, which gives the terminal its settings back.
    console.hold_terminal();

    int status = kExitCompleted;
    try {
        run_sequence(argc, argv, limits, state, console, reader, file);
    } catch (const RunInterrupted& interrupted) {
        end_file_work(reader, file);
        status = end_after_signal(console, interrupted.signal_number);
    } catch (const RunFailure& failure) {
        status = end_in_error_trap(console, reader, file, failure_line(failure, reader, file));
    } catch (const std::bad_alloc&) {
        status = end_in_error_trap(console, reader, file, "lumeko: out of memory");
    } catch (const std::exception& failure) {
        // Any other library failure ends the run the same way.
        status = end_in_error_trap(console, reader, file, std::string("lumeko: ") + failure.what());
    }
    end_file_work(reader, file);
    console.finish();
    return status;
}

}  // namespace lumeko
