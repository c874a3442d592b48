// SPDX-License-Identifier: MIT
#include "platform/linux/mount_table.h"

#include <cstdint>
#include <optional>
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

// A number as the kernel writes it, of at most `most_digits` digits.
std::optional<std::uint64_t> decimal(std::string_view digits, std::size_t most_digits) {
    if (digits.empty() || digits.size() > most_digits) return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

// A user number as the kernel writes it; -1 for anything else, which is
// never taken for root.
long user_number(std::string_view digits) {
    const std::optional<std::uint64_t> number = decimal(digits, 10);
    return number ? static_cast<long>(*number) : -1;
}

// The "user_id=" of a mount's line, from its last field: the options the
// kernel shows for the file system. -1 where it has none.
long mounter_on_line(std::string_view line) {
    constexpr std::string_view kUserOption = "user_id=";
    const std::size_t options_start = line.rfind(' ');
    if (options_start == std::string_view::npos) return -1;
    std::string_view options = line.substr(options_start + 1);
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        const std::string_view option = options.substr(0, comma);
        options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
        if (option.substr(0, kUserOption.size()) == kUserOption) return user_number(option.substr(kUserOption.size()));
    }
    return -1;
}

// The file system's kind: the field after the lone "-" that ends the
// optional fields (from the seventh on). Mount points and sources have
// their spaces written as \040, so no field of theirs is "-".
std::string_view kind_on_line(std::string_view line) {
    for (int index = 6;; ++index) {
        const std::string_view here = field(line, index);
        if (here.empty()) return {};
        if (here == "-") return field(line, index + 1);
    }
}

}  // namespace

long mounter_in_mount_table(std::string_view table, unsigned major, unsigned minor) {
    const std::string numbers = std::to_string(major) + ":" + std::to_string(minor);
    while (!table.empty()) {
        const std::string_view line = next_line(table);
        if (field(line, 2) != numbers || line.rfind(' ') == std::string_view::npos) continue;
        return mounter_on_line(line);
    }
    return -1;
}

std::optional<MountFacts> mount_in_mount_table(std::string_view table, std::uint64_t id) {
    while (!table.empty()) {
        const std::string_view line = next_line(table);
        if (decimal(field(line, 0), 20) != id) continue;
        const std::string_view kind = kind_on_line(line);
        const std::string_view before_dot = kind.substr(0, kind.find('.'));
        return MountFacts{before_dot == "fuse" || before_dot == "fuseblk", mounter_on_line(line)};
    }
    return std::nullopt;
}

std::optional<std::uint64_t> mount_in_descriptor_info(std::string_view info) {
    constexpr std::string_view kMountField = "mnt_id:";
    while (!info.empty()) {
        std::string_view line = next_line(info);
        if (line.substr(0, kMountField.size()) != kMountField) continue;
        line.remove_prefix(kMountField.size());
        while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
        return decimal(line, 20);
    }
    return std::nullopt;
}

}  // namespace lumeko::platform
