// SPDX-License-Identifier: MIT
#pragma once
// CONFIG.TAG checked by the rules a run reads it by, reported instead of
// failing: each path is looked at as the run would look at it, and nothing
// is written, locked or created.

#include <optional>
#include <string>
#include <vector>

#include "phases/check_finding.h"
#include "phases/run_state.h"
#include "platform/handles.h"

namespace lumeko {

// What a run would do with one display path.
struct DisplayPathPlan {
    std::string path;  // as CONFIG.TAG gives it
    // What it was found to name: the directory and the name in it, in the
    // letters found there; empty where the look-up failed.
    std::string names;
    // In a few words: "replace a file, keeping owner and bits", "create a
    // new file", "replace the link with a new file", "rewrite the file in
    // place", "write a device in place", or "refuse: " and why.
    std::string plan;
};

struct ConfigurationCheck {
    // Each failure a run would meet, in the run's own words, on the line
    // its field starts on.
    std::vector<CheckFinding> findings;
    // One for each display path read, in the order of kDisplayFiles.
    std::vector<DisplayPathPlan> plans;
    bool run_would_fail = false;
    bool unmarked_utf16 = false;  // UTF-16 without a mark, as its first bytes look
};

// Fills state.DisplayPaths as far as CONFIG.TAG goes. `tag_file`: the
// tag file as the check opened it, where it did, which no display path
// may name.
ConfigurationCheck check_configuration(RunState& state,
                                       const std::optional<platform::FileIdentity>& tag_file = std::nullopt);

}  // namespace lumeko
