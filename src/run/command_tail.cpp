#include "run/command_tail.h"

#include <algorithm>
#include <utility>

namespace lumeko {

std::string command_tail(std::string tail) {
    tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
    for (char& c : tail)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return tail;
}

std::string command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return command_tail(std::move(tail));
}

}  // namespace lumeko
