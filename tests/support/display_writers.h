// SPDX-License-Identifier: MIT
#pragma once
// Each display writer as a run calls it, behind one signature so a table
// can go through all three: the path, the tagline (centred first, as a run
// does, for the two that use the centring) and the display set.

#include <array>
#include <string>

#include "display/ansi_file.h"
#include "display/ascii_file.h"
#include "display/centring.h"
#include "display/rip_file.h"
#include "dos/display_set.h"

namespace lumeko_test {

using DisplayWriter = void (*)(const std::string& path, const std::string& tagline, lumeko::DisplaySet& file);

inline void ascii_writer(const std::string& path, const std::string& tagline, lumeko::DisplaySet& file) {
    lumeko::write_ascii_file(path, lumeko::centre_tagline(tagline), file);
}
inline void ansi_writer(const std::string& path, const std::string& tagline, lumeko::DisplaySet& file) {
    lumeko::write_ansi_file(path, lumeko::centre_tagline(tagline), file);
}
inline void rip_writer(const std::string& path, const std::string& tagline, lumeko::DisplaySet& file) {
    lumeko::write_rip_file(path, tagline, file);
}

// In the order a run writes them.
inline constexpr std::array<DisplayWriter, 3> kDisplayWriters = {ascii_writer, ansi_writer, rip_writer};

}  // namespace lumeko_test
