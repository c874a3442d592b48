// SPDX-License-Identifier: MIT
#pragma once
// A run's display files, written as one set. Every failure throws
// RunFailure.
//
// Display files are not written in place: open_for_writing creates a fresh
// temporary file beside the target and close_file renames it over the
// target once every byte is on disk, so a BBS showing the file to a caller
// sees either the old picture or the new one, never half of one. Devices
// are written in place, and so is a file the runner may write but could
// not give back to its owner (see the platform's Replacement).
//
// While a set is open (begin_display_set), each display file closed stays
// finished but out of sight, and only install_display_set puts them all in
// place, so a failure or a break before that leaves all of them as they
// were, and a caller never sees today's ASCII picture beside yesterday's
// ANSI one. One file is written at a time.

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_path.h"
#include "dos/file_work.h"
#include "platform/directory_locks.h"
#include "platform/entries.h"
#include "platform/handles.h"
#include "platform/replacement.h"

namespace lumeko {

class DisplaySet {
public:
    // With a buffer and lookups of its own, or with those of the run.
    DisplaySet();
    explicit DisplaySet(FileWork& work);
    ~DisplaySet();
    DisplaySet(const DisplaySet&) = delete;
    DisplaySet& operator=(const DisplaySet&) = delete;

    // From now on no display path may name this file (CONFIG.TAG, the tag
    // file, as the reader opened it): it is refused on opening as "the same
    // file as <what>". A second file kept as the same `what` takes the
    // first one's place.
    void keep_unwritten(const platform::FileIdentity& identity, const std::string& what);
    // The display paths to come are names in this text: those of a
    // CONFIG.TAG saved as UTF-16 are UTF-8.
    void take_paths_as(platform::NameText text) { paths_text_ = text; }

    // Told of the first two paths of a set, in its order (by the later
    // one, then the earlier), that name one directory entry: the same
    // directory and the same name whatever its letter case. Throws to
    // refuse the set; without it the set fails naming the later path.
    using NamedTwice = std::function<void(std::size_t earlier, std::size_t later)>;
    // Told, once for each, of a display directory that another process
    // still holds when the run has waited a second for the locks: the path
    // of the directory as the lookup found it.
    using StillWaiting = std::function<void(const std::string& directory)>;

    // Opens a set for the display files at these paths: locks the
    // directory of each (waiting at most `lock_limit` for another run to
    // let go), so another run's set cannot mix with this one. One file
    // named by two paths would hold only the later picture, and the
    // console would have announced both: that is refused before any file
    // is begun, but for a device, which takes each picture in turn.
    void begin_display_set(const std::vector<std::string>& paths, std::chrono::milliseconds lock_limit,
                           const NamedTwice& named_twice = {}, const StillWaiting& still_waiting = {});

    // What a run would do with each path of a set, told by the look-ups and
    // refusals of begin_display_set and open_for_writing, but with no lock
    // taken and nothing made, written or removed (not even what runs
    // killed before their install left). Each path gets the first failure
    // a run would meet for it (every pair named twice, not only the first),
    // kept instead of thrown; the paths are looked up as they are now.
    struct PathPlan {
        std::optional<platform::ReplacementPlan> plan;  // nothing when refused
        std::exception_ptr failure;
        std::string names;        // the directory found and the name in it
        std::string passed_over;  // why the entry at that name is passed over, if it is
    };
    std::vector<PathPlan> plan_display_set(const std::vector<std::string>& paths, const NamedTwice& named_twice = {});

    void open_for_writing(std::string_view path);
    void write_text(std::string_view bytes);
    void write_line(std::string_view bytes);
    // Flushes and syncs the new file, then puts it in place of the target;
    // or, while a set is open, sets its bytes on their way to disk and
    // keeps it for install_display_set. Nothing when no file is open.
    void close_file();

    // Syncs the set's new files, checks that nothing took a target's name
    // that would stop its file going in, then puts them in place in the
    // order they were written, syncs each directory once, and lets the
    // locks go. Should one still fail to go in, those before it are put
    // back where the system can swap two names.
    void install_display_set();
    // After the set failed to go into place: those that stay new, for the
    // line on standard error.
    const std::vector<std::string>& installed_already() const { return installed_; }

    // A display file still being written, and each one of an open set, is
    // abandoned, so its target keeps its previous contents; the set's locks
    // go. The renames not yet flushed are left to the system.
    void close_all_files();

    // The path of the file being written, or going into place, as it was
    // given, so the sysop can be told which file failed.
    const std::string& name_in_use() const { return name_; }

private:
    struct Prepared {
        platform::Replacement replacement;
        std::string name;
    };
    void flush_buffer();
    void release_buffer();
    void abandon_writing();
    void look_up_ahead(const std::vector<std::string>& paths);
    void refuse_one_file_named_twice(const NamedTwice& named_twice);
    void refuse_named_twice(std::size_t later, const NamedTwice& named_twice);
    bool names_a_device(const UnfinishedLookup& lookup);
    void install_prepared(Prepared& file);
    void refuse_if_kept(const platform::FileIdentity& target) const;
    void refuse_link_to_kept(const platform::Location& link) const;
    platform::Location look_up_for_writing(std::string_view path);
    platform::Location target_of(std::string_view path);

    std::unique_ptr<FileWork> own_work_;
    FileWork& work_;
    bool writing_now_ = false;
    std::string name_;
    platform::Replacement writing_;
    char* buffer_ = nullptr;  // the run's, while a file is written
    std::size_t write_len_ = 0;
    platform::Installation installing_;
    bool in_set_ = false;
    platform::DirectoryLocks locks_;
    std::vector<Prepared> prepared_;
    std::vector<std::string> installed_;
    struct KeptFile {
        platform::FileIdentity identity;
        std::string what;
    };
    std::vector<KeptFile> kept_;
    // The set's display paths, looked up ahead as far as the directories
    // that are locked, until each one's file is opened.
    struct LookedUpAhead {
        std::string path;
        std::optional<UnfinishedLookup> lookup;
        std::exception_ptr failure;  // the lookup's, for when the file is opened
    };
    std::vector<LookedUpAhead> ahead_;
    platform::NameText paths_text_ = platform::NameText::oem_code_page;
};

}  // namespace lumeko
