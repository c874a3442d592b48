/*
 * Fills the three display paths from consecutive fields of the configuration file, so the reads
 * must keep this order.
 */
#include "run/configuration.h"

namespace lumeko {

void read_configuration(RunState& state, TextFile& file) {
    file.open_for_reading(kConfigurationFile);
    file.keep_unwritten(kConfigurationFile);
    state.AsciiPath = file.read_field();
    state.AnsiPath = file.read_field();
    state.RipPath = file.read_field();
    file.close_file();
}

}  // namespace lumeko
