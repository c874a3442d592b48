// SPDX-License-Identifier: MIT
#include "phases/configuration.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/failure.h"
#include "dos/dos_path.h"

namespace lumeko {

namespace {

constexpr const char* kFieldNames[] = {"first", "second", "third"};

// One display path and the line it starts on; a CONFIG.TAG that ends
// before it fails with a message that says how far it got.
std::string read_display_path(TextReader& file, int field, std::uint64_t& line) {
    line = file.field_line();
    std::optional<std::string> path = file.read_field();
    if (!path) fail(std::string("ends before the ") + kFieldNames[field] + " display path");
    return std::move(*path);
}

}  // namespace

void read_configuration(RunState& state, TextReader& file, DisplaySet& display) {
    file.open_for_reading(kConfigurationFile);
    display.keep_unwritten(file.opened_identity(), kConfigurationFile);
    state.AsciiPath = read_display_path(file, 0, state.AsciiPathLine);
    state.AnsiPath = read_display_path(file, 1, state.AnsiPathLine);
    state.RipPath = read_display_path(file, 2, state.RipPathLine);
    file.close_file();
}

void check_display_path(const RunState& state, DisplayPath which) {
    const int field = static_cast<int>(which);
    const std::string& path = which == DisplayPath::ascii ? state.AsciiPath
                              : which == DisplayPath::ansi ? state.AnsiPath
                                                           : state.RipPath;
    const std::uint64_t line = which == DisplayPath::ascii ? state.AsciiPathLine
                               : which == DisplayPath::ansi ? state.AnsiPathLine
                                                            : state.RipPathLine;
    check_path(path, {kConfigurationFile, line, std::string(kFieldNames[field]) + " display path"});
}

}  // namespace lumeko
