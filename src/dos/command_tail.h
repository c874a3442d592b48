// SPDX-License-Identifier: MIT
#pragma once
// The tag file path as the sysop typed it after the program's name.

#include <string>
#include <vector>

namespace lumeko {

// A command tail as DOS hands it over: leading spaces dropped and letters
// a to z in capitals. The whole of it, inner and trailing spaces included,
// is one path. It is never cut short: a long path cut to fit would quietly
// name another file.
std::string command_tail(std::string typed);
// The arguments (those after the options) joined by single spaces as one
// command tail, for a system that hands over only the arguments.
std::string command_tail(const std::vector<std::string>& arguments);
// The same tail with its letters as typed, which the tag file is looked up
// by first: a Linux file system tells tags.txt from TAGS.TXT.
std::string typed_command_tail(const std::vector<std::string>& arguments);
// Both from a command line the system hands over whole, after the
// program's name, as Windows does: there its trailing spaces and tabs go
// first, then one pair of double quotes around all of what is left. A
// quote anywhere else stays, to be refused.
std::string command_tail(std::string whole);
std::string typed_command_tail(std::string whole);

}  // namespace lumeko
