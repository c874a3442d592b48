// SPDX-License-Identifier: MIT
// Stands in for the check until it is built: --check is refused as a
// usage error would be, so that no scheduler takes it for a clean report.
#include "check_run.h"

#include "platform/console.h"

namespace lumeko {

int check_lumeko(const std::string&, const std::string&) {
    platform::write_error_line("lumeko: --check is not built yet");
    return 2;
}

}  // namespace lumeko
