// SPDX-License-Identifier: MIT
#include "platform/linux/mount_table.h"

#include <string>

namespace lumeko::platform {

namespace {

// Takes the next line off the front of `rest`.
std::string_view next_line(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

// Fields are separated by single spaces; a space inside one is written
// as \040.
std::string_view field(std::string_view line, int index) {
    for (; index > 0; --index) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return {};
        line.remove_prefix(space + 1);
    }
    return line.substr(0, line.find(' '));
}

// A user number as the kernel writes it; -1 for anything else, which is
// never taken for root.
long user_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 10) return -1;
    long number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

}  // namespace

long mounter_in_mount_table(std::string_view table, unsigned major, unsigned minor) {
    const std::string numbers = std::to_string(major) + ":" + std::to_string(minor);
    constexpr std::string_view kUserOption = "user_id=";
    while (!table.empty()) {
        const std::string_view line = next_line(table);
        const std::size_t options_start = line.rfind(' ');
        if (field(line, 2) != numbers || options_start == std::string_view::npos) continue;
        std::string_view options = line.substr(options_start + 1);
        while (!options.empty()) {
            const std::size_t comma = options.find(',');
            const std::string_view option = options.substr(0, comma);
            options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
            if (option.substr(0, kUserOption.size()) == kUserOption)
                return user_number(option.substr(kUserOption.size()));
        }
        return -1;
    }
    return -1;
}

}  // namespace lumeko::platform
