// SPDX-License-Identifier: MIT
#pragma once
// Paths as a sysop writes them in CONFIG.TAG or on the command line, turned
// into names this file system knows. DOS habits carry over: "\" separates
// directories as well as "/", and letters do not matter, so TAGLINE.ANS
// finds tagline.ans. The characters DOS never allowed in a name are still
// refused, which also keeps wildcards out, and drive letters where the
// system has no drives; where it has them, a path may start with a drive
// ("C:\BBS\TAGS.TXT") or a network share ("\\server\bbs\TAGS.TXT").
//
// A BBS directory is often one that others may write to, so the lookup
// goes one component at a time from a directory it holds open, follows
// links itself the same way, and in a directory anyone may write to (such
// as /tmp) passes over what belongs neither to the runner nor to the
// system, as if it were not there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entries.h"

namespace lumeko {

// The same name to DOS, which does not tell letters A to Z from a to z.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Where a path was written, so that the message refusing it points there:
// the file and the line it is on, and what it is in that file ("second
// display path"). Without a file (a path from the command line) the
// message names the path as typed, the name of the file being opened.
struct PathOrigin {
    std::string file;
    std::uint64_t line = 0;
    std::string role;
};

// Fails (the error trap) for an empty path, a drive letter where the
// system has no drives, or a path holding a refused byte, with a message
// that says which byte and where.
void check_path(std::string_view path, const PathOrigin& origin = {});

// Whether the path is looked up from the working directory: it starts with
// no separator, drive or share.
bool names_from_working_directory(std::string_view path);

// What becomes of a link named by the path's last component: a file read
// is read where the link leads; a display path keeps it, to be replaced.
enum class FinalLink { followed, kept };

// What the lookups that share it keep. The working directory's path, which
// a relative path's lookup carries for messages and to know /dev: asked of
// the system on first use and then kept, as the run never changes
// directory. And the names in each directory where a name was looked for
// in other letters, read the first time and then kept, until the run locks
// its display directories and forgets them: under the locks a name is
// decided by what the directory holds then, never by a listing taken
// before.
class LookupCache {
public:
    const std::string& working_directory();
    // Nothing for a directory that cannot be listed (a search-only one).
    const std::vector<std::string>& names_in(const platform::HeldDirectory& directory, platform::NameText text);
    void forget_listings() { listings_.clear(); }

private:
    struct Listing {
        platform::DirectoryFacts directory;
        platform::NameText text;
        std::vector<std::string> names;
    };
    std::optional<std::string> working_directory_;
    std::vector<Listing> listings_;
};

// Each component is the entry of exactly that name if there is one,
// otherwise the first entry (in byte order) that matches it with the letters
// A to Z folded, otherwise the component as written, so a file about to be
// created keeps the name the sysop gave it. Where `typed` is given (the
// same path before its letters were put in capitals), each of its
// components is tried first, then the one of `path`, and only then is the
// directory listed, so a directory that may only be searched still works.
// Without a `cache`, what it would keep is asked afresh. The path's bytes
// are names in `text`, and so are those of the location found.
platform::Location resolve_path(std::string_view path, FinalLink final_link, std::string_view typed = {},
                                LookupCache* cache = nullptr,
                                platform::NameText text = platform::NameText::oem_code_page);

// A display path looked up as far as the directory its file is in: that
// directory held, and its last component still to be looked up there. The
// run locks the directory in between, so that the name is looked at once,
// and what it holds then is what the run replaces, whatever another run
// did before the lock.
struct UnfinishedLookup {
    platform::Location location;  // `name`: the last component as written; no entry yet
    bool name_from_link = false;  // exactly as a link names it: no other letter case
};
UnfinishedLookup resolve_directory_of(std::string_view path, LookupCache* cache = nullptr,
                                      platform::NameText text = platform::NameText::oem_code_page);
// The last component, looked up now: as resolve_path with FinalLink::kept.
platform::Location finish_lookup(UnfinishedLookup lookup, LookupCache* cache = nullptr);

// Where a link found by a lookup leads, looked up from the directory it is
// in, as if its text had been written in the path in its place.
platform::Location resolve_link(const platform::Location& link, LookupCache* cache = nullptr);

}  // namespace lumeko
