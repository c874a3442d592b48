// SPDX-License-Identifier: MIT
#include "phases/configuration.h"

#include <optional>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/printable_name.h"
#include "dos/dos_path.h"
#include "phases/display_files.h"

namespace lumeko {

namespace {

// "the first display path", as messages name it.
std::string path_name(const DisplayFileRow& row) { return std::string(row.field) + " display path"; }

}  // namespace

// Each path with the line it starts on; a CONFIG.TAG that ends before one
// fails with a message that says how far it got.
void read_configuration(RunState& state, TextReader& file, DisplaySet& set) {
    file.open_for_reading(kConfigurationFile);
    set.keep_unwritten(file.opened_identity(), kConfigurationFile);
    for (std::size_t row = 0; row < kDisplayFileCount; ++row) {
        DisplayPath& display = state.DisplayPaths[row];
        display.PathLine = file.field_line();
        std::optional<std::string> path = file.read_field();
        if (!path) fail("ends before the " + path_name(kDisplayFiles[row]));
        display.Path = std::move(*path);
    }
    // Saved as UTF-16, its paths are read as the UTF-8 they become, and
    // reach the system so, never through the OEM code page.
    set.take_paths_as(file.reads_utf16() ? platform::NameText::utf8 : platform::NameText::oem_code_page);
    file.close_file();
}

void check_display_path(const RunState& state, std::size_t row) {
    const DisplayPath& display = state.DisplayPaths[row];
    check_path(display.Path, {kConfigurationFile, display.PathLine, path_name(kDisplayFiles[row])});
}

void refuse_one_file_named_twice(const RunState& state, std::size_t earlier, std::size_t later) {
    fail_about(kConfigurationFile, "the " + std::string(kDisplayFiles[earlier].field) + " and " +
                                       std::string(kDisplayFiles[later].field) + " display paths name the same file (" +
                                       printable_name(state.DisplayPaths[later].Path) + ")");
}

}  // namespace lumeko
