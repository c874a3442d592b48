#include "run/program_run.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "display/ansi_file.h"
#include "display/ascii_file.h"
#include "display/centring.h"
#include "display/rip_file.h"
#include "run/command_tail.h"
#include "run/configuration.h"
#include "run/console.h"
#include "run/error_trap.h"
#include "run/random_generator.h"
#include "run/run_state.h"
#include "run/signal_watch.h"
#include "run/tag_selection.h"
#include "run/text_file.h"

namespace lumeko {

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitTrapped = 1;
constexpr int kSignalExitBase = 128;

constexpr const char* kDefaultTagFile = "lumeko.def";

void run_sequence(int argc, char** argv, RunState& state, Console& console, TextFile& file) {
    RandomGenerator random;
    random.seed_random(read_clock());
    console.set_colour(yellow, black);
    console.show_line("Lumeko For RemoteAccess 2.x");
    console.set_colour(bright_white, black);

    state.TagFilePath = command_tail(argc, argv);
    if (state.TagFilePath.empty()) {
        console.show_line("No TagFile Name Specified, Using Default LUMEKO.DEF");
        state.TagFilePath = kDefaultTagFile;
    }

    read_configuration(state, file);
    choose_tagline(state, file, console, random);
    centre_tagline(state);

    console.set_colour(light_cyan, black);
    console.show_line("Creating ASCII....");
    write_ascii_file(state, file);
    console.set_colour(light_red, black);
    console.show_line("Creating ANSi.....");
    write_ansi_file(state, file);
    console.set_colour(light_cyan, black);
    console.show_line("Creating Rip......");
    write_rip_file(state, file);

    console.clear_screen();
    console.set_colour(light_green, black);
    console.show_line("Thanks For Using Lumeko");
    console.set_colour(light_blue, black);
    console.show_line("A tagline a day keeps the lurkers at bay");
    console.set_colour(light_green, black);
    console.show_line("See Docs For Support Info");
}

// The error trap's message, in whatever colour is current. It never says
// what went wrong; the exit status tells a scheduler that something did.
void show_error_lines(Console& console) {
    console.show_line("Error opening file, make sure that all files you are trying to use");
    console.show_line("Exist! :------)");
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
    return std::string("lumeko ") + LUMEKO_VERSION + "\n" +
           "License MIT <https://spdx.org/licenses/MIT.html>.\n";
}

// The answer to --help or --version, on standard output like any Linux
// tool's, written in full or reported as a failure.
int print_answer(const std::string& text) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? kExitCompleted : kExitTrapped;
}

}  // namespace

int run_lumeko(int argc, char** argv) {
    // Only as the whole command line: any other arguments name a tag file,
    // so a tag file called --help is still reachable as ./--help.
    if (argc == 2) {
        const std::string_view option = argv[1];
        if (option == "--help") return print_answer(usage_text());
        if (option == "--version") return print_answer(version_text());
    }

    Console console(STDOUT_FILENO, STDIN_FILENO, isatty(STDOUT_FILENO) == 1);
    TextFile file;
    RunState state;
    console.clear_screen();
    install_signal_watch();

    int status = kExitCompleted;
    try {
        run_sequence(argc, argv, state, console, file);
    } catch (const RunInterrupted& interrupted) {
        // First the display file in progress goes, so that nothing the
        // sysop does at the prompt can leave half of it behind.
        file.close_all_files();
        disarm_signal_watch();
        status = end_after_signal(console, interrupted.signal_number);
    } catch (const std::exception&) {
        // RunFailure, and also running out of memory or any other library
        // failure: all end the same way.
        file.close_all_files();
        disarm_signal_watch();
        show_error_lines(console);
        status = kExitTrapped;
    }
    disarm_signal_watch();
    file.close_all_files();
    console.finish();
    return status;
}

}  // namespace lumeko
