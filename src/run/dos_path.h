#pragma once
// Paths as a sysop writes them in CONFIG.TAG or on the command line, turned
// into names this file system knows. DOS habits carry over: "\" separates
// directories as well as "/", and letters do not matter, so TAGLINE.ANS
// finds tagline.ans. The characters DOS never allowed in a name are still
// refused, which also keeps wildcards out, and drive letters where the
// system has no drives; where it has them, a path may start with a drive
// ("C:\BBS\TAGS.TXT") or a network share ("\\server\bbs\TAGS.TXT").

#include <string>
#include <string_view>

namespace lumeko {

// Fails (the error trap) for an empty path or one holding a refused byte.
void check_path(std::string_view path);

// Each component is the entry of exactly that name if there is one,
// otherwise the first entry (in byte order) that matches it with the letters
// A to Z folded, otherwise the component as written, so a file about to be
// created keeps the name the sysop gave it.
std::string resolve_path(std::string_view path);

}  // namespace lumeko
