#include "display/centring.h"

namespace lumeko {

void centre_tagline(RunState&) {}

}  // namespace lumeko
