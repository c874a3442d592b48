// SPDX-License-Identifier: MIT
#include "dos/command_tail.h"

#include <algorithm>
#include <utility>

namespace lumeko {

std::string typed_command_tail(std::string whole) {
    whole.erase(0, std::min(whole.find_first_not_of(' '), whole.size()));
    return whole;
}

std::string command_tail(std::string whole) {
    std::string tail = typed_command_tail(std::move(whole));
    for (char& c : tail)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return tail;
}

namespace {

std::string joined_arguments(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

}  // namespace

std::string typed_command_tail(int argc, char** argv) { return typed_command_tail(joined_arguments(argc, argv)); }

std::string command_tail(int argc, char** argv) { return command_tail(joined_arguments(argc, argv)); }

}  // namespace lumeko
