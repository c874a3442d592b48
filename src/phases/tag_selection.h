// SPDX-License-Identifier: MIT
#pragma once
// Choosing the tagline of the day: count the tag file's lines, draw one,
// fetch it, and tell the sysop which it was.

#include "dos/console.h"
#include "dos/display_set.h"
#include "dos/text_reader.h"
#include "phases/random_generator.h"
#include "phases/run_state.h"

namespace lumeko {

// Needs TagFilePath; fills TagCount, SelectedNumber and Tagline. The
// display set is told never to write over the tag file.
void choose_tagline(RunState& state, TextReader& file, DisplaySet& display, Console& console, RandomGenerator& random);

}  // namespace lumeko
