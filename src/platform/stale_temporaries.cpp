// SPDX-License-Identifier: MIT
// The temporaries' pattern and the removal of those of runs gone, as every
// system keeps them; each system's folder tells who a run is, whether it
// lives, and removes one of the runner's own files.

#include "platform/stale_temporaries.h"

#include <cstdio>
#include <optional>

namespace lumeko::platform {

namespace {

constexpr std::string_view kPrefix = ".lumeko-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kDecimal = "0123456789";
constexpr std::string_view kHex = "0123456789abcdef";
// More digits than any process id or run mark of ours has.
constexpr std::size_t kLongestField = 32;

bool all_of(std::string_view text, std::string_view digits) {
    return !text.empty() && text.size() <= kLongestField && text.find_first_not_of(digits) == std::string_view::npos;
}

// What a name of the pattern tells of the run that made it; nothing for
// any other name.
std::optional<RunMark> made_by(std::string_view name) {
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    std::vector<std::string_view> parts;
    for (std::size_t dash; (dash = name.find('-')) != std::string_view::npos; name.remove_prefix(dash + 1))
        parts.push_back(name.substr(0, dash));
    parts.push_back(name);
    if (parts.size() != 4 || !all_of(parts[0], kDecimal) || parts[0].size() > 10 || !all_of(parts[1], kHex) ||
        !all_of(parts[2], kHex) || !all_of(parts[3], kDecimal))
        return std::nullopt;
    return RunMark{std::stoull(std::string(parts[0])), std::string(parts[1])};
}

}  // namespace

std::string temporary_name(unsigned attempt) {
    const RunMark run = this_run();
    char name[128];
    std::snprintf(name, sizeof name, ".lumeko-%llu-%s-%llx-%u.tmp", static_cast<unsigned long long>(run.process),
                  run.mark.c_str(), static_cast<unsigned long long>(fresh_stamp()), attempt);
    return name;
}

void remove_stale_temporaries(const HeldDirectory& directory) {
    for (const std::string& name : names_starting_with(directory, kPrefix)) {
        const std::optional<RunMark> run = made_by(name);
        if (run && run_is_gone(*run)) remove_runners_own_file(directory, name);
    }
}

}  // namespace lumeko::platform
