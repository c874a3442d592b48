// Paths on a POSIX system: one tree from "/", no drives, no shares.

#include "platform/platform.h"

namespace lumeko::platform {

std::size_t drive_or_share_prefix(std::string_view) { return 0; }

}  // namespace lumeko::platform
