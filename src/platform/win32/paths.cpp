// SPDX-License-Identifier: MIT
// Paths on Windows: a drive letter or a network share in front, "\" or "/"
// between the names.

#include "platform/platform.h"

namespace lumeko::platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of the name that starts at `from` and runs to a separator, or 0
// when the name is empty or holds a colon (not a server or share name).
std::size_t end_of_name(std::string_view path, std::size_t from) {
    std::size_t at = from;
    while (at < path.size() && !is_separator(path[at])) {
        if (path[at] == ':') return 0;
        ++at;
    }
    return at == from ? 0 : at;
}

}  // namespace

std::size_t drive_or_share_prefix(std::string_view path) {
    if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':')
        return path.size() > 2 && is_separator(path[2]) ? 3 : 2;
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
    // \\server\share: both names there, or it is no share.
    const std::size_t server_end = end_of_name(path, 2);
    if (server_end == 0 || server_end == path.size()) return 0;
    const std::size_t share_end = end_of_name(path, server_end + 1);
    if (share_end == 0) return 0;
    return share_end < path.size() ? share_end + 1 : share_end;
}

}  // namespace lumeko::platform
