#include "display/ansi_file.h"

namespace lumeko {

void write_ansi_file(const RunState&, TextFile&) {}

}  // namespace lumeko
