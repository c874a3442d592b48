#pragma once

#include "run/run_state.h"
#include "run/text_file.h"

namespace lumeko {

void write_rip_file(const RunState& state, TextFile& file);

}  // namespace lumeko
