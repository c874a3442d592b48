// SPDX-License-Identifier: MIT
#include "dos/dos_path.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "base/printable_name.h"

namespace lumeko {

namespace {

// The most links one lookup follows, as a loop of them must end somewhere.
constexpr int kMostLinks = 40;

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_slash(char c) { return c == '/'; }

bool is_refused(unsigned char c) {
    if (c < 0x20) return true;
    switch (c) {
    case '*':
    case '?':
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|': return true;
    default: return false;
    }
}

// "C:" in front, as a path carried over from a DOS or Windows BBS starts.
bool starts_with_drive_letter(std::string_view path) {
    const auto letter = static_cast<unsigned char>(path.size() >= 2 ? path[0] : 0);
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && path[1] == ':';
}

// A system whose paths may start with a drive sees one in "C:\".
bool system_has_drives() { return platform::drive_or_share_prefix("C:\\") != 0; }

// A path from the command line is named as the reader names the file it
// is opening (as typed); one written in a file, by that file and line.
[[noreturn]] void fail_at_origin(const PathOrigin& origin, const std::string& reason) {
    if (origin.file.empty()) fail(reason);
    fail_about(origin.file, "line " + std::to_string(origin.line) + ": " + reason);
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

template <typename Separator>
std::vector<std::string> components_of(std::string_view path, Separator separator) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !separator(path[end])) ++end;
        if (end > start) components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// One component to look up: the name tried first, then its capitals, then
// any letter case, unless it comes from a link, which names exactly. The
// last one a co-sysop's link names must be hers too (see EntryFacts).
struct Step {
    std::string name;
    std::string capitals;
    bool exact = false;
    std::optional<std::uint32_t> owned_by;
};

std::deque<Step> steps_of(std::string_view path, std::string_view typed) {
    const std::vector<std::string> given = components_of(path, is_separator);
    const std::vector<std::string> as_typed = components_of(typed, is_separator);
    const bool use_typed = as_typed.size() == given.size();
    std::deque<Step> steps;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (use_typed && as_typed[i] != given[i]) steps.push_back({as_typed[i], given[i], false, {}});
        else steps.push_back({given[i], "", false, {}});
    }
    return steps;
}

bool usable(const platform::Entry& entry) { return entry.kind() != platform::EntryKind::none; }

// A name found for one component, and what it was found to be, opened once.
struct Found {
    std::string name;
    platform::Entry entry;
};

// The name to use for one component inside an already resolved directory.
// Where nothing usable matches, the component as written, as missing: with
// the reason the first entry passed over had, if any.
Found match_component(const platform::HeldDirectory& directory, const Step& step, LookupCache& cache,
                      platform::NameText text) {
    Found exact{step.name, platform::open_entry(directory, step.name, text)};
    if (step.exact || step.name == "." || step.name == ".." || usable(exact.entry)) return exact;
    platform::EntryFacts passed_over = exact.entry.facts();
    Found best;
    auto consider = [&](const std::string& name) {
        platform::Entry entry = platform::open_entry(directory, name, text);
        if (usable(entry)) best = {name, std::move(entry)};
        else if (!passed_over.planted()) passed_over = entry.facts();
    };
    if (!step.capitals.empty()) consider(step.capitals);
    if (!best.name.empty()) return best;
    for (const std::string& name : cache.names_in(directory, text))
        if (same_ignoring_case(name, step.name) && (best.name.empty() || name < best.name)) consider(name);
    if (!best.name.empty()) return best;
    return {step.name, platform::Entry(platform::kNoFile, passed_over)};
}

std::string joined(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// The physical parent: links have been followed already, so the path is
// the one the directories really have.
std::string parent_of(const std::string& directory) {
    if (directory == "/") return directory;
    const std::size_t slash = directory.rfind('/');
    const std::string last = slash == std::string::npos ? directory : directory.substr(slash + 1);
    if (slash == std::string::npos || last == "." || last == "..") return directory + "/..";
    return slash == 0 ? "/" : directory.substr(0, slash);
}

class Lookup {
public:
    Lookup(std::string_view path, std::string_view typed, LookupCache& cache, platform::NameText text)
        : cache_(cache), text_(text) {
        // A drive or share in front is where the lookup starts, as written.
        const std::size_t root = platform::drive_or_share_prefix(path);
        steps_ = steps_of(path.substr(root), typed.substr(std::min(root, typed.size())));
        if (root > 0) {
            const std::string prefix(path.substr(0, root));
            here_ = {platform::open_drive_or_share(prefix, text), "", prefix, {}, text};
        } else if (is_separator(path.front())) {
            start_at_root();
        } else {
            here_ = {platform::open_working_directory(), "", cache.working_directory(), {}, text};
        }
    }

    // From the directory a link was found in: where the link leads, as if
    // its text had been written in the path in its place.
    Lookup(platform::HeldDirectory directory, std::string directory_path, const platform::Entry& link,
           LookupCache& cache, platform::NameText text)
        : here_{std::move(directory), "", std::move(directory_path), {}, text}, cache_(cache), text_(text) {
        follow_link(link);
    }

    platform::Location resolve(FinalLink final_link) {
        for (;;) {
            walk_to_last();
            const Step last = take_last();
            Found match = match_component(here_.directory, last, cache_, text_);
            if (final_link == FinalLink::kept) return found(std::move(match));
            // What was passed over is not there, and the sysop is told why.
            if (match.entry.facts().planted()) platform::fail_not_used(match.entry.facts().not_used);
            if (!match.entry.facts().not_read.empty()) platform::fail_not_used(match.entry.facts().not_read);
            if (match.entry.kind() != platform::EntryKind::link) {
                if (match.entry.kind() != platform::EntryKind::none) expect_owner(last, match.entry.facts().owner);
                return found(std::move(match));
            }
            follow_link(match.entry, last.owned_by);
        }
    }

    // Stops before the last component: the directory it is in, held, and
    // the component as it is to be looked up there.
    UnfinishedLookup resolve_directory() {
        walk_to_last();
        const Step last = take_last();
        here_.name = last.name;
        return {std::move(here_), last.exact};
    }

private:
    void start_at_root() { here_ = {platform::open_root_directory(), "", "/", {}, text_}; }

    // Every component but the last, links among them followed.
    void walk_to_last() {
        while (steps_.size() > 1) {
            const Step step = steps_.front();
            steps_.pop_front();
            if (step.name == "." || step.name == "..") {
                if (step.name == "..") enter("..", {}, parent_of(here_.directory_path));
                if (step.owned_by) expect_owner(step, here_.directory.facts().owner);
                continue;
            }
            Found match = match_component(here_.directory, step, cache_, text_);
            if (match.entry.facts().planted()) platform::fail_not_used(match.entry.facts().not_used);
            if (match.entry.kind() == platform::EntryKind::link) {
                follow_link(match.entry, step.owned_by);
                continue;
            }
            if (match.entry.kind() != platform::EntryKind::none) expect_owner(step, match.entry.facts().owner);
            enter(match.name, std::move(match.entry), joined(here_.directory_path, match.name));
        }
    }

    // A path of no components names the directory it starts in.
    Step take_last() {
        if (steps_.empty()) return {".", "", true, {}};
        Step last = std::move(steps_.front());
        steps_.pop_front();
        return last;
    }

    void enter(const std::string& name, platform::Entry entry, std::string path) {
        here_.directory = platform::open_subdirectory(here_.directory, name, std::move(entry), text_);
        here_.directory_path = std::move(path);
    }

    // Where the link leads is looked up from here, step by step, as if it
    // had been written in the path in its place. What it leads to must
    // have the owner the link was reached for, if any, and that of a
    // co-sysop's link; one link leading to another hands it on.
    void follow_link(const platform::Entry& link, std::optional<std::uint32_t> owned_by = std::nullopt) {
        if (++links_ > kMostLinks) fail("Too many levels of symbolic links");
        const platform::EntryFacts& facts = link.facts();
        if (facts.followed_only_to_its_owner) {
            if (owned_by && *owned_by != facts.owner) fail_not_followed();
            owned_by = facts.owner;
        }
        const std::string target = platform::read_link(link);
        const std::vector<std::string> components = components_of(target, is_slash);
        for (auto it = components.rbegin(); it != components.rend(); ++it) steps_.push_front({*it, "", true, {}});
        if (!target.empty() && target.front() == '/') start_at_root();
        if (steps_.empty() || (components.empty() && owned_by)) steps_.push_front({".", "", true, {}});
        if (owned_by) steps_[components.empty() ? 0 : components.size() - 1].owned_by = owned_by;
    }

    [[noreturn]] static void fail_not_followed() {
        platform::fail_not_used("a link of another user in a shared directory, leading to what that user does not own");
    }

    static void expect_owner(const Step& step, std::uint32_t owner) {
        if (step.owned_by && *step.owned_by != owner) fail_not_followed();
    }

    platform::Location found(Found match) {
        here_.name = std::move(match.name);
        here_.entry = std::move(match.entry);
        return std::move(here_);
    }

    std::deque<Step> steps_;
    platform::Location here_;
    LookupCache& cache_;
    platform::NameText text_;
    int links_ = 0;
};

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

void check_path(std::string_view path, const PathOrigin& origin) {
    if (path.empty()) {
        if (origin.file.empty()) fail("empty path");
        fail_about(origin.file, "the " + origin.role + " (line " + std::to_string(origin.line) + ") is empty");
    }
    if (starts_with_drive_letter(path) && !system_has_drives()) {
        const std::string reason = "drive letters are for Windows; write the path from /";
        if (origin.file.empty()) fail(reason);
        fail_about(std::string(path), reason);
    }
    // The colon after a drive letter, where the system has drives, is the
    // one a path may hold.
    const std::size_t root = platform::drive_or_share_prefix(path);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c == ':' && i < root) continue;
        if (!is_refused(c)) continue;
        std::string reason = "refused character " + byte_name(c) + " (0x" + two_hex_digits(c) + ") at column " +
                             std::to_string(i + 1);
        if (!origin.file.empty()) reason += " of \"" + printable_name(path) + "\"";
        fail_at_origin(origin, reason);
    }
    // A trailing separator names a directory, never a text file; so does a
    // drive or share alone.
    if (is_separator(path.back()) || root == path.size()) fail("path names a directory");
}

bool names_from_working_directory(std::string_view path) {
    return !path.empty() && !is_separator(path.front()) && platform::drive_or_share_prefix(path) == 0;
}

const std::string& LookupCache::working_directory() {
    if (!working_directory_) working_directory_ = platform::working_directory_path();
    return *working_directory_;
}

const std::vector<std::string>& LookupCache::names_in(const platform::HeldDirectory& directory,
                                                      platform::NameText text) {
    const platform::DirectoryFacts& facts = directory.facts();
    for (const Listing& listing : listings_)
        if (listing.directory.same_directory(facts) && listing.text == text) return listing.names;
    Listing listing{facts, text, {}};
    platform::list_directory(
        directory, [&](std::string_view name) { listing.names.emplace_back(name); }, text);
    listings_.push_back(std::move(listing));
    return listings_.back().names;
}

platform::Location resolve_path(std::string_view path, FinalLink final_link, std::string_view typed, LookupCache* cache,
                                platform::NameText text) {
    check_path(path);
    LookupCache asked_afresh;
    return Lookup(path, typed, cache ? *cache : asked_afresh, text).resolve(final_link);
}

UnfinishedLookup resolve_directory_of(std::string_view path, LookupCache* cache, platform::NameText text) {
    check_path(path);
    LookupCache asked_afresh;
    return Lookup(path, {}, cache ? *cache : asked_afresh, text).resolve_directory();
}

platform::Location finish_lookup(UnfinishedLookup lookup, LookupCache* cache) {
    platform::Location& where = lookup.location;
    LookupCache asked_afresh;
    Found match = match_component(where.directory, {where.name, "", lookup.name_from_link, {}},
                                  cache ? *cache : asked_afresh, where.text);
    where.name = std::move(match.name);
    where.entry = std::move(match.entry);
    return std::move(where);
}

platform::Location resolve_link(const platform::Location& link, LookupCache* cache) {
    LookupCache asked_afresh;
    return Lookup(platform::hold_again(link.directory), link.directory_path, link.entry, cache ? *cache : asked_afresh,
                  link.text)
        .resolve(FinalLink::followed);
}

}  // namespace lumeko
