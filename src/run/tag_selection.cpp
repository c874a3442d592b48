#include "run/tag_selection.h"

namespace lumeko {

void choose_tagline(RunState&, TextFile&, Console&, RandomGenerator&) {}

}  // namespace lumeko
