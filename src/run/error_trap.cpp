#include "run/error_trap.h"

namespace lumeko {

void fail(const char* what) { throw RunFailure(what); }

}  // namespace lumeko
