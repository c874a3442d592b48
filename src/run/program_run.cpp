#include "run/program_run.h"

namespace lumeko {

int run_lumeko(int, char**) { return 0; }

}  // namespace lumeko
