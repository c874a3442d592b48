#include "run/dos_path.h"

#include "platform/platform.h"
#include "run/error_trap.h"

namespace lumeko {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_refused(unsigned char c) {
    if (c < 0x20) return true;
    switch (c) {
    case '*': case '?': case '"': case '+': case ',': case ':':
    case ';': case '<': case '=': case '>': case '[': case ']': case '|':
        return true;
    default:
        return false;
    }
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    // A drive or share prefix ends in its own separator, or in the colon
    // of a drive's current directory ("C:TAGS.TXT").
    if (is_separator(dir.back()) || dir.back() == ':') return dir + std::string(name);
    return dir + "/" + std::string(name);
}

// The name to use for one component inside an already resolved directory.
std::string match_component(const std::string& dir, std::string_view component) {
    if (component == "." || component == ".." || platform::entry_exists(join(dir, component)))
        return std::string(component);
    std::string best;
    platform::list_directory(dir.empty() ? "." : dir, [&](std::string_view name) {
        if (same_ignoring_case(name, component) && (best.empty() || name < best)) best = std::string(name);
    });
    return best.empty() ? std::string(component) : best;
}

}  // namespace

void check_path(std::string_view path) {
    if (path.empty()) fail("empty path");
    // The colon after a drive letter, where the system has drives, is the
    // one a path may hold.
    const std::size_t root = platform::drive_or_share_prefix(path);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == ':' && i < root) continue;
        if (is_refused(static_cast<unsigned char>(c))) fail("refused character in path");
    }
    // A trailing separator names a directory, never a text file; so does a
    // drive or share alone.
    if (is_separator(path.back()) || root == path.size()) fail("path names a directory");
}

std::string resolve_path(std::string_view path) {
    check_path(path);
    const std::size_t root = platform::drive_or_share_prefix(path);
    std::string resolved = root > 0 ? std::string(path.substr(0, root)) : is_separator(path.front()) ? "/" : "";
    std::size_t start = root;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::string_view component = path.substr(start, end - start);
        if (!component.empty()) resolved = join(resolved, match_component(resolved, component));
        start = end + 1;
    }
    return resolved;
}

}  // namespace lumeko
