#pragma once
// The tag file path as the sysop typed it after the program's name.

#include <string>

namespace lumeko {

// The arguments joined by single spaces as one DOS command tail, leading
// spaces dropped and letters a to z in capitals. The whole of it, inner and
// trailing spaces included, is one path. It is never cut short: a long path
// cut to fit would quietly name another file.
std::string command_tail(int argc, char** argv);
// The same tail with its letters as typed, which the tag file is looked up
// by first: a Linux file system tells tags.txt from TAGS.TXT.
std::string typed_command_tail(int argc, char** argv);

}  // namespace lumeko
