// SPDX-License-Identifier: MIT
#pragma once
// The options a sysop types before the tag file. They are read from the
// first word on, each exactly as the system hands it over, up to the first
// word that is no option or past "--"; all that follows is the command
// tail by the rules of command_tail.h, nothing of it reordered, so
// `lumeko tags.def --check` names the tag file "TAGS.DEF --CHECK". A tag
// file whose name starts with "-" is reached as ./-name.

#include <string>
#include <vector>

namespace lumeko {

// What the command line asks for. --help and --version win over all the
// rest, the first of them given first; then a usage error (an unknown
// option, one given twice, -C without its directory); then --check.
enum class CommandRequest { run, check, help, version, usage_error };

struct CommandOptions {
    CommandRequest request = CommandRequest::run;
    // For a usage error: the word at fault, as typed, and what is wrong.
    std::string fault_word;
    std::string fault;
    // -C DIR, --directory DIR or --directory=DIR: the BBS directory as an
    // ordinary path of the system (not a DOS path), where CONFIG.TAG, a
    // relative tag file and relative display paths are found; empty for
    // the working directory.
    std::string directory;
    // The tag file path after the options, in capitals and as typed; both
    // empty for the default tag file.
    std::string tag_file_path;
    std::string tag_file_typed;
};

// From the arguments after the program's name, as a POSIX shell hands
// them over (its quotes already gone).
CommandOptions options_from_arguments(const std::vector<std::string>& arguments);
// From the command line after the program's name, handed over whole, as
// Windows does: the options are the words at its start, between blanks
// (spaces and tabs); a directory may stand in double quotes, without
// backslash escapes, as cmd's own `cd` takes it; and "/?" asks for help
// as well. With no option at its start the tail is the line unchanged.
CommandOptions options_from_command_line(const std::string& whole);

}  // namespace lumeko
