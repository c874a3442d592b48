#include "display/ascii_file.h"

namespace lumeko {

void write_ascii_file(const RunState&, TextFile&) {}

}  // namespace lumeko
