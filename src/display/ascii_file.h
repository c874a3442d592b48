#pragma once

#include "run/run_state.h"
#include "run/text_file.h"

namespace lumeko {

void write_ascii_file(const RunState& state, TextFile& file);

}  // namespace lumeko
