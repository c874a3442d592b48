#include "display/rip_file.h"

namespace lumeko {

void write_rip_file(const RunState&, TextFile&) {}

}  // namespace lumeko
