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
#include <vector>

#include "base/failure.h"
#include "base/printable_name.h"
#include "check_run.h"
#include "display/ansi_file.h"
#include "display/ascii_file.h"
#include "display/box_bytes.h"
#include "display/display_writer.h"
#include "display/rip_file.h"
#include "display/tagline_rows.h"
#include "dos/command_options.h"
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
constexpr int kExitUsage = 2;
constexpr int kSignalExitBase = 128;

constexpr const char* kDefaultTagFile = "lumeko.def";

// The options and the tag file path after them: from the system's own
// command tail where it keeps one (Windows), else from the arguments.
CommandOptions read_command_line(const std::optional<std::string>& whole, int argc, char** argv) {
    if (whole) return options_from_command_line(*whole);
    return options_from_arguments(std::vector<std::string>(argv + 1, argv + argc));
}

// The paths of the set, for its locks and the look-ups made ahead.
std::vector<std::string> display_paths(const RunState& state) {
    std::vector<std::string> paths;
    for (const DisplayPath& display : state.DisplayPaths) paths.push_back(display.Path);
    return paths;
}

void run_sequence(const CommandOptions& options, const RunLimits& limits, RunState& state, Console& console,
                  TextReader& reader, DisplaySet& file) {
    RandomGenerator random;
    random.seed_from_source(platform::random_bytes, read_clock);
    console.set_colour(yellow, black);
    console.show_line("Lumeko For RemoteAccess 2.x");
    console.set_colour(bright_white, black);

    state.TagFilePath = options.tag_file_path;
    state.TagFileTyped = options.tag_file_typed;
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
// have gone into place only in part, which of its files are new.
std::string failure_line(const RunFailure& failure, const TextReader& reader, const DisplaySet& file) {
    const std::string& in_use = file.name_in_use().empty() ? reader.name_in_use() : file.name_in_use();
    std::string line = "lumeko: " + failure_text(failure, in_use);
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

// Each option on a line of its own, as `lumeko --help` and a usage error
// show them; "/?" only where the system hands the command line over whole.
std::string usage_text(bool slash_help) {
    return std::string(
               "Usage: lumeko [OPTION]... [TAGFILE]\n"
               "\n"
               "Picks one tagline at random from TAGFILE (default lumeko.def) and writes\n"
               "the three display files named in CONFIG.TAG: ASCII, ANSI and RIPscrip,\n"
               "each showing \"Your Tagline Of The Day:\". CONFIG.TAG and relative paths\n"
               "are found in the current directory, or in DIR.\n"
               "\n"
               "Options, all before TAGFILE (a TAGFILE starting with \"-\" is ./-name):\n"
               "  -C, --directory DIR  find CONFIG.TAG, TAGFILE and the display files in DIR\n"
               "      --check          report what callers would be shown; write nothing\n"
               "  -h, --help           show this help\n") +
           (slash_help ? "  /?                   show this help\n" : "") +
           "      --version        show the version\n"
           "      --               end the options\n"
           "\n"
           "Exit status:\n"
           "  0    the files were written; with --check, no tagline would lose anything\n"
           "  1    the run failed; with --check, a run would fail\n"
           "  2    a usage error\n"
           "  3    with --check, some tagline would be cut or show a \"?\"\n"
           "  130  Ctrl-C\n"
           "\n"
           "See lumeko(1) for the file formats.\n";
}

// Name and version, and the name the display files carry, which a sysop
// sees on callers' screens; then the licence in one line as GNU tools
// print theirs.
std::string version_text() {
    return std::string("lumeko ") + LUMEKO_VERSION + " (display files: " + kNameAndVersion + ")\n" +
           "License MIT <https://spdx.org/licenses/MIT.html>.\n";
}

// The answer to --help or --version, on standard output like any Linux
// tool's, written in full or reported as a failure.
int print_answer(const std::string& text) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? kExitCompleted : kExitTrapped;
}

// A command line the program cannot read: what is wrong and the usage, on
// standard error, with no screen cleared and nothing else written.
int refuse_command_line(const CommandOptions& options, bool slash_help) {
    platform::write_error_line("lumeko: " + printable_name(options.fault_word) + ": " + options.fault);
    const std::string usage = usage_text(slash_help);
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    std::fflush(stderr);
    return kExitUsage;
}

// -C DIR, before anything is read or shown: a directory that is not there
// ends the run as a failure (a usage error is for a command line that
// cannot be read), with its line on standard error and nothing else.
bool enter_bbs_directory(const std::string& directory) {
    try {
        platform::change_directory(directory);
        return true;
    } catch (const RunFailure& failure) {
        platform::write_error_line("lumeko: " + printable_name(failure.subject()) + ": " + failure.what());
        return false;
    }
}

}  // namespace

int run_lumeko(int argc, char** argv, const RunLimits& limits) {
    const std::optional<std::string> whole = platform::system_command_tail();
    const CommandOptions options = read_command_line(whole, argc, argv);
    // "/?" is an option only where the command line comes whole.
    const bool slash_help = whole.has_value();
    switch (options.request) {
    case CommandRequest::help: return print_answer(usage_text(slash_help));
    case CommandRequest::version: return print_answer(version_text());
    case CommandRequest::usage_error: return refuse_command_line(options, slash_help);
    case CommandRequest::check:
    case CommandRequest::run: break;
    }
    if (!options.directory.empty() && !enter_bbs_directory(options.directory)) return kExitTrapped;
    if (options.request == CommandRequest::check) return check_lumeko(options.tag_file_path, options.tag_file_typed);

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
        run_sequence(options, limits, state, console, reader, file);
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
