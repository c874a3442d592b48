// SPDX-License-Identifier: MIT
#include "dos/command_tail.h"

#include <algorithm>
#include <utility>

namespace lumeko {

namespace {

std::string without_leading_spaces(std::string tail) {
    tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
    return tail;
}

std::string in_capitals(std::string tail) {
    for (char& c : tail)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return tail;
}

std::string joined_arguments(const std::vector<std::string>& arguments) {
    std::string tail;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) tail += ' ';
        tail += arguments[i];
    }
    return tail;
}

}  // namespace

// The line as Windows hands it over still holds what cmd and DOS never
// took for part of a name: the blank before a redirection (cmd passes
// "TAGS.TXT " for "lumeko.exe TAGS.TXT > NUL"), which DOS dropped from a
// name anyway, and the quotes Windows puts around a path with spaces.
std::string typed_command_tail(std::string whole) {
    std::string tail = without_leading_spaces(std::move(whole));
    const std::size_t last = tail.find_last_not_of(" \t");
    tail.erase(last == std::string::npos ? 0 : last + 1);
    if (tail.size() >= 2 && tail.front() == '"' && tail.back() == '"') tail = tail.substr(1, tail.size() - 2);
    return tail;
}

std::string command_tail(std::string whole) { return in_capitals(typed_command_tail(std::move(whole))); }

std::string typed_command_tail(const std::vector<std::string>& arguments) {
    return without_leading_spaces(joined_arguments(arguments));
}

std::string command_tail(const std::vector<std::string>& arguments) {
    return in_capitals(typed_command_tail(arguments));
}

}  // namespace lumeko
