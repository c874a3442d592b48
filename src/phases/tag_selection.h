// SPDX-License-Identifier: MIT
#pragma once
// Choosing the tagline of the day: count the tag file's lines, draw one,
// fetch it, and tell the sysop which it was.

#include "dos/console.h"
#include "dos/text_file.h"
#include "phases/random_generator.h"
#include "phases/run_state.h"

namespace lumeko {

// Needs TagFilePath; fills TagCount, SelectedNumber and Tagline.
void choose_tagline(RunState& state, TextFile& file, Console& console, RandomGenerator& random);

}  // namespace lumeko
