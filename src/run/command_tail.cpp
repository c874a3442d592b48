/*
 * Builds one string from the arguments after the program's name, as typed or in capitals.
 */
#include "run/command_tail.h"

#include <algorithm>

namespace lumeko {

std::string typed_command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    // For a tail of spaces alone the search gives npos, which min lowers to the size, so
    // everything goes.
    tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
    return tail;
}

std::string command_tail(int argc, char** argv) {
    std::string tail = typed_command_tail(argc, argv);
    for (char& c : tail)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return tail;
}

}  // namespace lumeko
