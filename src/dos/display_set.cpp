// SPDX-License-Identifier: MIT
#include "dos/display_set.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

#include "base/failure.h"
#include "base/printable_name.h"
#include "dos/dos_path.h"
#include "dos/lock_lines.h"
#include "platform/console.h"
#include "platform/reading.h"
#include "platform/stale_temporaries.h"
#include "platform/system.h"

namespace lumeko {

namespace {

constexpr std::size_t kBufferSize = FileWork::kBufferSize;

}  // namespace

DisplaySet::DisplaySet() : own_work_(std::make_unique<FileWork>()), work_(*own_work_) {}

DisplaySet::DisplaySet(FileWork& work) : work_(work) {}

DisplaySet::~DisplaySet() { close_all_files(); }

void DisplaySet::keep_unwritten(const platform::FileIdentity& identity, const std::string& what) {
    for (KeptFile& file : kept_) {
        if (file.what == what) {
            file.identity = identity;
            return;
        }
    }
    kept_.push_back({identity, what});
}

// ---- writing ---------------------------------------------------------

void DisplaySet::refuse_if_kept(const platform::FileIdentity& target) const {
    for (const KeptFile& file : kept_)
        if (file.identity.same_file(target)) fail("the same file as " + file.what);
}

// A link at a display path is replaced, never followed; but one that leads
// to the tag file or CONFIG.TAG (sysops link one CONFIG.TAG into each node
// directory) is refused like the file itself, or the next run would read
// a picture for its configuration. A link that leads nowhere is no input.
void DisplaySet::refuse_link_to_kept(const platform::Location& link) const {
    std::optional<platform::FileIdentity> leads_to;
    try {
        leads_to = platform::identity_of(resolve_link(link, &work_.lookups()).entry);
    } catch (const RunFailure&) {
        return;
    }
    if (leads_to) refuse_if_kept(*leads_to);
}

// A path of the set was looked up ahead as far as its directory, which is
// locked now: only its last component is left to look up. Where that
// lookup failed, the path fails now, as it would have then.
platform::Location DisplaySet::look_up_for_writing(std::string_view path) {
    for (auto it = ahead_.begin(); it != ahead_.end(); ++it) {
        if (it->path != path) continue;
        LookedUpAhead looked = std::move(*it);
        ahead_.erase(it);
        if (looked.failure) std::rethrow_exception(looked.failure);
        return finish_lookup(std::move(*looked.lookup), &work_.lookups());
    }
    return resolve_path(path, FinalLink::kept, {}, &work_.lookups(), paths_text_);
}

// What a display path names once its directory is locked, a link to a
// file kept unwritten refused.
platform::Location DisplaySet::target_of(std::string_view path) {
    platform::Location target = look_up_for_writing(path);
    if (target.entry.kind() == platform::EntryKind::link) refuse_link_to_kept(target);
    return target;
}

void DisplaySet::open_for_writing(std::string_view path) {
    if (writing_now_) fail("a file is already open");
    name_ = path;
    buffer_ = work_.take_buffer();
    try {
        writing_ = platform::begin_replacement(target_of(path),
                                               [&](const platform::FileIdentity& file) { refuse_if_kept(file); });
    } catch (...) {
        release_buffer();
        throw;
    }
    writing_now_ = true;
    write_len_ = 0;
}

void DisplaySet::flush_buffer() {
    writing_.write(buffer_, write_len_);
    write_len_ = 0;
}

void DisplaySet::write_text(std::string_view bytes) {
    if (!writing_now_) fail("file not open for writing");
    while (!bytes.empty()) {
        if (write_len_ == kBufferSize) flush_buffer();
        std::size_t room = kBufferSize - write_len_;
        std::size_t take = bytes.size() < room ? bytes.size() : room;
        std::memcpy(buffer_ + write_len_, bytes.data(), take);
        write_len_ += take;
        bytes.remove_prefix(take);
    }
}

void DisplaySet::write_line(std::string_view bytes) {
    write_text(bytes);
    write_text("\r\n");
}

void DisplaySet::abandon_writing() {
    writing_.abandon();
    writing_ = {};
    writing_now_ = false;
    release_buffer();
    name_.clear();
}

void DisplaySet::release_buffer() {
    if (buffer_ != nullptr) work_.give_back_buffer();
    buffer_ = nullptr;
}

// ---- closing ---------------------------------------------------------

void DisplaySet::close_file() {
    if (!writing_now_) return;
    flush_buffer();
    if (in_set_) {
        writing_.start_writing_back();
        prepared_.push_back({std::move(writing_), name_});
    } else {
        writing_.finish();
        installing_.install(writing_);
        installing_.keep_new();
    }
    writing_ = {};
    writing_now_ = false;
    release_buffer();
    name_.clear();
}

void DisplaySet::close_all_files() {
    installing_.forget();
    if (writing_now_) abandon_writing();
    for (Prepared& file : prepared_) file.replacement.abandon();
    prepared_.clear();
    installed_.clear();
    ahead_.clear();
    in_set_ = false;
    locks_ = {};
}

// ---- one run's set -----------------------------------------------------

// Each path looked up ahead as far as the directory, to know what to
// lock. A path that leads nowhere now is not locked, and fails the run,
// with its usual line, when its file is opened, before anything of the set
// is in place.
void DisplaySet::look_up_ahead(const std::vector<std::string>& paths) {
    ahead_.clear();
    for (const std::string& path : paths) {
        LookedUpAhead looked{path, std::nullopt, nullptr};
        try {
            looked.lookup = resolve_directory_of(path, &work_.lookups(), paths_text_);
        } catch (const RunFailure&) {
            looked.failure = std::current_exception();
        }
        ahead_.push_back(std::move(looked));
    }
}

void DisplaySet::begin_display_set(const std::vector<std::string>& paths, std::chrono::milliseconds lock_limit,
                                   const NamedTwice& named_twice, const StillWaiting& still_waiting) {
    look_up_ahead(paths);
    std::vector<const platform::Location*> directories;
    for (const LookedUpAhead& looked : ahead_)
        if (looked.lookup) directories.push_back(&looked.lookup->location);
    // A wait the sysop may see is the run's to show; standard error hears
    // only of a directory gone without.
    const auto tell = [&](platform::LockNews news, const std::string& directory) {
        if (news == platform::LockNews::given_up) platform::write_error_line(lock_given_up_line(directory, lock_limit));
        else if (still_waiting) still_waiting(directory);
    };
    locks_ = platform::lock_directories(directories, lock_limit, tell);
    // Names are decided by what the directories hold under the locks.
    work_.lookups().forget_listings();
    refuse_one_file_named_twice(named_twice);
    // What runs killed before their install left goes before this run
    // prepares its own; a directory gone without its lock is left to the
    // run that holds it.
    std::vector<platform::DirectoryFacts> cleaned;
    for (const platform::Location* directory : directories) {
        const platform::DirectoryFacts& facts = directory->directory.facts();
        if (!locks_.holds(facts)) continue;
        if (std::any_of(cleaned.begin(), cleaned.end(), [&](const auto& done) { return done.same_directory(facts); }))
            continue;
        platform::remove_stale_temporaries(directory->directory);
        cleaned.push_back(facts);
    }
    work_.lookups().forget_listings();
    in_set_ = true;
}

// The look at the entry itself is made only for a path that names a file
// an earlier one names too, on a hold of its own: the path's own look-up
// is made when its file is begun.
bool DisplaySet::names_a_device(const UnfinishedLookup& lookup) {
    const platform::Location& where = lookup.location;
    UnfinishedLookup again{{platform::hold_again(where.directory), where.name, where.directory_path, {}, where.text},
                           lookup.name_from_link};
    try {
        return platform::names_a_device(finish_lookup(std::move(again), &work_.lookups()));
    } catch (const RunFailure&) {
        return false;  // the path fails with its own line when its file is begun
    }
}

void DisplaySet::refuse_one_file_named_twice(const NamedTwice& named_twice) {
    for (std::size_t later = 1; later < ahead_.size(); ++later) refuse_named_twice(later, named_twice);
}

// The later path of the first pair it makes with an earlier one.
void DisplaySet::refuse_named_twice(std::size_t later, const NamedTwice& named_twice) {
    if (!ahead_[later].lookup) return;
    const platform::Location& there = ahead_[later].lookup->location;
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
        if (!ahead_[earlier].lookup) continue;
        const platform::Location& here = ahead_[earlier].lookup->location;
        if (!same_ignoring_case(here.name, there.name) ||
            !here.directory.facts().same_directory(there.directory.facts()))
            continue;
        if (names_a_device(*ahead_[later].lookup)) return;
        if (named_twice) named_twice(earlier, later);
        fail_about(ahead_[later].path, "names the same file as " + printable_name(ahead_[earlier].path));
    }
}

std::vector<DisplaySet::PathPlan> DisplaySet::plan_display_set(const std::vector<std::string>& paths,
                                                               const NamedTwice& named_twice) {
    look_up_ahead(paths);
    // As a run decides names under its locks: by what the directories hold
    // now, not by a listing taken while looking ahead.
    work_.lookups().forget_listings();
    std::vector<PathPlan> plans(paths.size());
    for (std::size_t later = 1; later < paths.size(); ++later) {
        try {
            refuse_named_twice(later, named_twice);
        } catch (const RunFailure&) {
            plans[later].failure = std::current_exception();
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        PathPlan& plan = plans[i];
        if (plan.failure) continue;
        try {
            const platform::Location target = target_of(paths[i]);
            plan.names = platform::path_in_directory(target.directory_path, target.name);
            if (target.entry.facts().planted()) plan.passed_over = target.entry.facts().not_used;
            plan.plan = platform::plan_replacement(target,
                                                   [&](const platform::FileIdentity& file) { refuse_if_kept(file); });
        } catch (const RunFailure&) {
            plan.failure = std::current_exception();
        }
    }
    ahead_.clear();
    return plans;
}

// Once part of the set is in place the rest goes in too: signals wait.
void DisplaySet::install_prepared(Prepared& file) {
    std::optional<platform::SignalsHeld> held;
    if (file.replacement.install_must_hold_signals(!installed_.empty())) held.emplace();
    name_ = file.name;
    installing_.install(file.replacement);
    file.replacement = {};  // its directory too, held no longer
    installed_.push_back(file.name);
}

void DisplaySet::install_display_set() {
    // Every new picture on disk before any goes into place.
    for (Prepared& file : prepared_) {
        name_ = file.name;
        file.replacement.finish();
    }
    // The last moment a break or a termination signal noted while the set
    // was prepared stops it whole.
    platform::act_on_pending_signal();
    // What holds a target's name now, passed over by the look-up or put
    // there since (in a shared directory, another user's directory, or her
    // file in a sticky one), would stop the set half way in: it stops the
    // set before any of it goes in.
    for (const Prepared& file : prepared_) {
        name_ = file.name;
        file.replacement.check_target();
    }
    try {
        for (Prepared& file : prepared_) install_prepared(file);
    } catch (...) {
        // Planted after the check: the old set back where it can be, and
        // the line names the files that stay new.
        std::vector<std::string> still_new;
        for (const std::size_t i : installing_.put_back()) still_new.push_back(installed_[i]);
        installed_ = std::move(still_new);
        throw;
    }
    name_.clear();
    prepared_.clear();
    installed_.clear();
    ahead_.clear();
    in_set_ = false;
    installing_.sync_directories();
    locks_ = {};
}

}  // namespace lumeko
