// SPDX-License-Identifier: MIT
#include "phases/configuration_check.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/printable_name.h"
#include "base/utf16.h"
#include "dos/display_set.h"
#include "dos/file_work.h"
#include "dos/text_reader.h"
#include "phases/configuration.h"
#include "phases/display_files.h"
#include "platform/entries.h"
#include "platform/replacement.h"

namespace lumeko {

namespace {

// A failure as the run's line on standard error tells it, but for
// CONFIG.TAG itself, the file every finding here is in, named once only.
std::string finding_text(const RunFailure& failure, const std::string& in_use) {
    const std::string text = failure_text(failure, in_use);
    const std::string own = std::string(kConfigurationFile) + ": ";
    return text.compare(0, own.size(), own) == 0 ? text.substr(own.size()) : text;
}

std::string plan_words(platform::ReplacementPlan plan) {
    switch (plan) {
    case platform::ReplacementPlan::new_file: return "create a new file";
    case platform::ReplacementPlan::over_link: return "replace the link with a new file, leaving where it leads";
    case platform::ReplacementPlan::over_file: return "replace a file, keeping owner and bits";
    case platform::ReplacementPlan::in_place:
        return "rewrite the file in place, as a new one could not be given back to its owner";
    case platform::ReplacementPlan::device: return "write a device in place";
    }
    return {};
}

// The paths CONFIG.TAG gave before it failed, or all of them.
std::vector<std::string> paths_read(const RunState& state, std::size_t count) {
    std::vector<std::string> paths;
    for (std::size_t row = 0; row < count; ++row) paths.push_back(state.DisplayPaths[row].Path);
    return paths;
}

}  // namespace

// CONFIG.TAG is read by the run's own function, and each path goes through
// the run's own checks, in the order a run meets them: the path itself as
// its file is begun, then what the display set finds, as far as that can
// be told without a lock or a file made.
ConfigurationCheck check_configuration(RunState& state, const std::optional<platform::FileIdentity>& tag_file) {
    ConfigurationCheck check;
    const auto fails = [&](std::uint64_t line, const std::string& text) {
        check.findings.push_back({kConfigurationFile, line, text});
        check.run_would_fail = true;
    };
    FileWork work;
    TextReader reader(work);
    DisplaySet set(work);
    state.DisplayPaths = {};
    std::size_t read = kDisplayFileCount;
    try {
        read_configuration(state, reader, set);
    } catch (const RunFailure& failure) {
        // On the line the missing field was to start on; on none where the
        // file could not be opened.
        read = 0;
        while (read < kDisplayFileCount && state.DisplayPaths[read].PathLine != 0) ++read;
        fails(read == 0 ? 0 : state.DisplayPaths[read - 1].PathLine, finding_text(failure, reader.name_in_use()));
        if (read > 0) --read;  // the field it ended before
    }
    // Most likely why a field read wrong, where one did.
    if (looks_like_utf16_without_bom(reader.first_bytes()) != Utf16Look::not_utf16) {
        check.findings.push_back({kConfigurationFile, 0, kUnmarkedUtf16Words});
        check.unmarked_utf16 = true;
    }
    reader.close_file();
    if (tag_file) set.keep_unwritten(*tag_file, "the tag file");

    const std::vector<DisplaySet::PathPlan> planned =
        set.plan_display_set(paths_read(state, read), [&](std::size_t earlier, std::size_t later) {
            refuse_one_file_named_twice(state, earlier, later);
        });
    for (std::size_t row = 0; row < read; ++row) {
        const DisplayPath& display = state.DisplayPaths[row];
        const DisplaySet::PathPlan& plan = planned[row];
        std::string refused;
        try {
            check_display_path(state, row);
        } catch (const RunFailure& failure) {
            refused = finding_text(failure, {});
        }
        if (refused.empty() && !plan.passed_over.empty())
            check.findings.push_back(
                {kConfigurationFile, display.PathLine,
                 printable_name(display.Path) + ": " + platform::not_used_words(plan.passed_over)});
        if (refused.empty() && plan.failure) {
            try {
                std::rethrow_exception(plan.failure);
            } catch (const RunFailure& failure) {
                refused = finding_text(failure, display.Path);
            }
        }
        if (!refused.empty()) fails(display.PathLine, refused);
        check.plans.push_back(
            {display.Path, plan.names, refused.empty() ? plan_words(*plan.plan) : "refuse: " + refused});
    }
    return check;
}

}  // namespace lumeko
