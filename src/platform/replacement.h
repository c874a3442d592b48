// SPDX-License-Identifier: MIT
#pragma once
// Replacing a display file atomically (see handles.h for what every
// platform header promises).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/entries.h"
#include "platform/handles.h"

namespace lumeko::platform {

// ---- writing a display file -------------------------------------------

// A display file is replaced in two steps, so that a run can have every
// new picture of its set whole and on disk before a caller sees any of
// them: finish (every byte written, synced, nothing a caller reads changed
// yet), then install (the new picture takes the old one's place). Until it
// is installed a replacement can be abandoned, and its target keeps what
// it held. How each step keeps that promise depends on what the name is:
// the replacement's kind, which each system decides when the replacement
// begins (see the README's table) and which only that system's files look
// at; the run asks the replacement instead.
class Replacement {
public:
    Replacement() = default;
    // Abandoned, unless installed already; nothing to report.
    ~Replacement() {
        try {
            abandon();
        } catch (...) {
        }
    }
    Replacement(Replacement&& other) noexcept { take(other); }
    Replacement& operator=(Replacement&& other) noexcept {
        if (this != &other) {
            try {
                abandon();
            } catch (...) {
            }
            take(other);
        }
        return *this;
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // More of the new picture: into the temporary at once, or held for what
    // is written in place.
    void write(const char* bytes, std::size_t size);
    // Sets a temporary's bytes on their way to disk without waiting for
    // them, so that the syncs of a set's files, one after another just
    // before the install, wait on writes already under way together instead
    // of each starting its own. Nothing where the system has no such call.
    void start_writing_back();
    // The new picture whole and, for a temporary, on disk, so a crash after
    // the install never leaves an empty file under the display file's name.
    void finish();
    // Closes and removes a temporary, and lets go of what was held: the
    // target keeps its old contents.
    void abandon();
    // Where the new picture goes.
    const Location& target() const { return target_; }
    // Once its set is finished and before the first of it goes into
    // place: fails (with the old set whole) when what holds the target's
    // name now would make the install fail, as a directory does, or an
    // entry of another user in a sticky directory. Nothing to check for
    // what is written in place.
    void check_target() const;
    // Whether its install must not be cut short by a signal: what is
    // written in place must not stop half way, and once part of a set is in
    // place (`set_partly_in_place`) the rest goes in too. A device that
    // blocks still yields to the break key.
    bool install_must_hold_signals(bool set_partly_in_place) const;

private:
    friend class Installation;
    friend Replacement begin_replacement(Location target, const std::function<void(const FileIdentity&)>& refuse);
    // Each system's own steps, in its files.
    struct Steps;

    enum class Kind {
        // Nothing begun, or all of it let go.
        none,
        // A new file in the target's directory that has no name yet
        // (Linux's O_TMPFILE), with the old file's owner, group and
        // permissions from the start. A run killed before the install
        // leaves nothing behind. Install names it beside the target and
        // renames it over the target.
        unnamed_temporary,
        // The same under a private name beside the target, where a file
        // cannot be made without a name (some file systems, and always on
        // Windows). Install renames it over the target; abandon removes it.
        named_temporary,
        // The target itself, a regular file the runner may write but could
        // not give back to its owner and group, rewritten as on DOS. Its
        // bytes are held until the install empties it and writes them;
        // abandon leaves it untouched.
        in_place,
        // A character device (/dev/null, NUL, a terminal, a serial line, a
        // printer): its bytes are held until the install writes them, which
        // waits as the device makes it wait (the break still ends the
        // wait). Nothing is synced.
        device,
    };

    void take(Replacement& other) noexcept {
        kind_ = other.kind_;
        file_ = other.file_;
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        held_ = std::move(other.held_);
        other.kind_ = Kind::none;
        other.file_ = kNoFile;
    }

    Kind kind_ = Kind::none;
    FileHandle file_ = kNoFile;  // the temporary, or the target opened in place
    Location target_;
    std::string temporary_;  // a named temporary's name
    std::string held_;       // what is written in place, until the install
};

// One run's display files going into place: how each can be put back
// while the rest of its set goes in, and the directories whose renames are
// not yet on disk, each once.
class Installation {
public:
    Installation() = default;
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Puts a finished replacement in place of its target; its directory is
    // synced later, with the others of the run. The replacement is then
    // let go. Where the file system can swap two names in one step, the
    // old file is kept aside under the temporary's name until keep_new or
    // put_back.
    void install(Replacement& replacement);
    // A later file of the set failed to go in: those installed are put
    // back, newest first, where that can be done (the old file swapped
    // back, or a new name removed). Which of them, counted in the order
    // they were installed, stay new (in place, on a device, or renamed
    // over their old file for good).
    std::vector<std::size_t> put_back();
    // The set is in: what was kept aside goes.
    void keep_new();
    // Keeps the new files, then syncs each directory a rename went into,
    // then forgets them all.
    void sync_directories();
    // Keeps the new files and lets the directories go unsynced: the run
    // has failed.
    void forget();

private:
    // The directory held for its sync and for putting its files back.
    FileHandle add_directory(const Location& renamed);

    // How an installed file took its target's place, so as to put it back.
    enum class Placed {
        nothing,       // no file to install
        exchanged,     // swapped with the old entry, which waits under `aside`
        into_nothing,  // onto a name that held nothing
        for_good,      // over the old entry, or written in place or to a device
    };
    struct Installed {
        Placed placed;
        FileHandle directory;  // one of pending_, for an exchange or a new name
        std::string target;
        std::string aside;
    };
    std::vector<Installed> installed_;
    Installed rename_into_place(Replacement& replacement, FileHandle directory);

    struct Pending {
        FileHandle directory;
        std::uint64_t device;
        std::uint64_t inode;
        std::string path;
        bool syncable;
    };
    std::vector<Pending> pending_;
    // Windows: how long the renames have waited for nodes holding display
    // files open, over the whole set.
    [[maybe_unused]] unsigned long waited_ms_ = 0;  // Linux never waits
};

// Decides by what the name is, without changing anything yet. `refuse`
// sees the identity of the file that would be written over, before a byte
// of it changes, and throws to keep it.
Replacement begin_replacement(Location target, const std::function<void(const FileIdentity&)>& refuse);
// What begin_replacement would make of a target, decided the same way but
// with nothing opened for writing, made or changed, as a check of a set
// tells it: a failure begin_replacement would meet (the directory too, for
// a new file) or the check before the install (check_target) fails the
// same way. Where a step hangs on what only trying can tell (a full disk,
// a file system that refuses owners), the plan is what it would mostly do.
enum class ReplacementPlan {
    new_file,   // nothing at the name, or what is there passed over
    over_link,  // a new file in place of the link, where it leads untouched
    over_file,  // a new file with the old one's owner, group and bits
    in_place,   // the old file rewritten: a new one could not be given back
    device,     // written in place
};
ReplacementPlan plan_replacement(const Location& target, const std::function<void(const FileIdentity&)>& refuse);
// Whether a display path looked up names a device, which is written in
// place and may take the pictures of several paths in turn.
bool names_a_device(const Location& target);
// All of the bytes, or the error trap (a full disk among others).
void write_all(FileHandle file, const char* bytes, std::size_t size);

}  // namespace lumeko::platform
