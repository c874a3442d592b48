// SPDX-License-Identifier: MIT
#pragma once
// Files as lumeko uses them, in its own terms: open one to read and read it
// in blocks, look into a directory without being steered by what others
// plant there, and replace a display file atomically. Each system has its
// own folder beside this header (linux/, win32/) with a files.cpp that
// implements it; nothing outside those folders includes a system header.
//
// Every failure throws RunFailure, the run's error trap. A call that may
// block acts on a noted signal first and again when the signal cuts it
// short, so a break is never swallowed by a read or write that waits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/printable_name.h"

namespace lumeko::platform {

// An open file: a descriptor on POSIX systems, a handle on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;
// Lets go of an open file, directory or entry; nothing to report.
void close_handle(FileHandle handle);

// ---- files ------------------------------------------------------------

// What tells one file from another, and a file from itself rewritten.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool regular = false;

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns && changed_ns == other.changed_ns && regular == other.regular;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    // The same file, whatever has been done to it since.
    bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// ---- directories ------------------------------------------------------

// What a held directory is: which one it is (its device and inode, or
// their like), and whether anyone may write to it, as to /tmp, where what
// others put is passed over (see EntryFacts).
struct DirectoryFacts {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool anyone_may_write = false;

    bool same_directory(const DirectoryFacts& other) const {
        return device == other.device && inode == other.inode;
    }
};

// A directory held open while a path is looked up in it, so that each step
// of the lookup starts from the directory the step before found, never from
// a path that someone may have changed in between. Search permission is
// enough to hold one.
class HeldDirectory {
public:
    HeldDirectory() = default;
    explicit HeldDirectory(FileHandle handle) : handle_(handle) {}
    ~HeldDirectory() {
        if (handle_ != kNoFile) close_handle(handle_);
    }
    HeldDirectory(HeldDirectory&& other) noexcept : handle_(other.handle_), facts_(other.facts_) {
        other.handle_ = kNoFile;
        other.facts_.reset();
    }
    HeldDirectory& operator=(HeldDirectory&& other) noexcept {
        if (this != &other) {
            if (handle_ != kNoFile) close_handle(handle_);
            handle_ = other.handle_;
            facts_ = other.facts_;
            other.handle_ = kNoFile;
            other.facts_.reset();
        }
        return *this;
    }
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;

    FileHandle handle() const { return handle_; }
    // Read from the handle the first time they are asked for, then kept:
    // every name looked up in the directory asks.
    const DirectoryFacts& facts() const;

private:
    FileHandle handle_ = kNoFile;
    mutable std::optional<DirectoryFacts> facts_;
};

HeldDirectory open_root_directory();
HeldDirectory open_working_directory();
// The working directory's path, or "." where the system cannot tell it.
std::string working_directory_path();

enum class EntryKind { none, directory, link, other };

struct EntryFacts {
    // none for a name that is missing, and for one passed over.
    EntryKind kind = EntryKind::none;
    // Why the entry is never to be used, empty when it may be. In a
    // directory anyone may write to (such as /tmp), sticky or not, an entry
    // is the sysop's own only when it belongs to the runner or to the
    // system, is not a second name of a file ("has 2 hard links") and is
    // not on a FUSE mount of another user, whose owners are whatever she
    // says. Such an entry is passed over as if it were not there, and a run
    // that then finds nothing says why.
    std::string not_used;
    // What the entry is, where the system tells it from the one opening;
    // nothing for a name that is missing or passed over.
    std::optional<FileIdentity> identity;
    bool planted() const { return !not_used.empty(); }
};
// The failure of a lookup that found only an entry passed over:
// "not used: " and the reason.
[[noreturn]] inline void fail_not_used(const std::string& reason) { fail("not used: " + reason); }

// One name of a held directory, opened once and never followed (where the
// system can), so that what it is, who owns it and where a link leads are
// all read from that one opening: another user cannot swap the name for
// her own between two looks. In a directory of the system's own links to
// the runner's descriptors (/proc/self/fd, where /dev/stdin leads) the
// system follows the link itself, since "pipe:[N]" is no path.
class Entry {
public:
    Entry() = default;
    Entry(FileHandle handle, EntryFacts facts) : handle_(handle), facts_(std::move(facts)) {}
    ~Entry() {
        if (handle_ != kNoFile) close_handle(handle_);
    }
    Entry(Entry&& other) noexcept : handle_(other.handle_), facts_(std::move(other.facts_)) {
        other.handle_ = kNoFile;
    }
    Entry& operator=(Entry&& other) noexcept {
        if (this != &other) {
            if (handle_ != kNoFile) close_handle(handle_);
            handle_ = other.handle_;
            facts_ = std::move(other.facts_);
            other.handle_ = kNoFile;
        }
        return *this;
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    const EntryFacts& facts() const { return facts_; }
    EntryKind kind() const { return facts_.kind; }
    FileHandle handle() const { return handle_; }
    // The handle, no longer the entry's to close.
    FileHandle release() {
        const FileHandle handle = handle_;
        handle_ = kNoFile;
        facts_ = {};
        return handle;
    }

private:
    FileHandle handle_ = kNoFile;
    EntryFacts facts_;
};

// The entry of exactly that name; kind none when there is none, or when it
// is passed over (then with the reason).
Entry open_entry(const HeldDirectory& directory, const std::string& name);
// The directory an entry found in `directory` is, held from then on;
// ".." (with no entry) is the physical parent.
HeldDirectory open_subdirectory(const HeldDirectory& directory, const std::string& name, Entry entry = {});
// The same directory held a second time, for a lookup that goes on from
// it while the first hold is still needed.
HeldDirectory hold_again(const HeldDirectory& directory);
// Where a link points, as written in it.
std::string read_link(const Entry& link);
// Calls `each` with every name in the directory but . and ..; nothing when
// it cannot be listed (a search-only directory).
void list_directory(const HeldDirectory& directory, const std::function<void(std::string_view)>& each);

// A name in a held directory: where a file is, or is to be.
struct Location {
    HeldDirectory directory;
    std::string name;
    std::string directory_path;  // as found, for messages
    Entry entry;                 // what the name was found to be
};

// ---- reading ------------------------------------------------------------

// An existing file that is not a directory, opened to read from the top:
// the very one the lookup found, never a name someone put there since;
// with what it was as it was opened.
struct OpenedFile {
    FileHandle handle = kNoFile;
    FileIdentity identity;
};
OpenedFile open_existing_file(const Location& file);
// A pipe, a FIFO, a socket or a character device (a terminal, /dev/zero):
// its bytes come once, and reading it again gives others, or waits.
bool reads_only_once(FileHandle file);
// Up to `size` bytes into `into`; 0 at the end of the file.
std::size_t read_block(FileHandle file, char* into, std::size_t size);
// Moves the reading position; false where the file cannot seek.
bool seek_to(FileHandle file, std::uint64_t offset);
FileIdentity identity_of(FileHandle file);
// What an entry found by a lookup is, where the system can tell without
// opening it; nothing for a name that is missing.
std::optional<FileIdentity> identity_of(const Entry& entry);
void close_reading_file(FileHandle file);

// ---- a copy of what can be read only once -----------------------------

// A file of the run's own in the directory for temporary files (TMPDIR,
// else /tmp, on Linux; the user's temporary directory on Windows), open to
// write and to read back, that nobody else can open by a name and that is
// gone once closed (close_reading_file).
struct ScratchFile {
    FileHandle file = kNoFile;
    std::string directory;  // for messages
};
ScratchFile create_scratch_file();
// All of the bytes at the end of the copy, or the error trap with its
// reason and the directory (a full one among others).
void append_to_scratch(const ScratchFile& scratch, const char* bytes, std::size_t size);

// ---- writing a display file -------------------------------------------

// A display file is replaced in two steps, so that a run can have every
// new picture of its set whole and on disk before a caller sees any of
// them: finish (every byte written, synced, nothing a caller reads changed
// yet), then install (the new picture takes the old one's place). Until it
// is installed a replacement can be abandoned, and its target keeps what
// it held. How each step keeps that promise depends on what the name is;
// each system decides it when the replacement begins (see the README's
// table).
enum class ReplacementKind {
    // Nothing begun, or all of it let go.
    none,
    // A new file in the target's directory that has no name yet (Linux's
    // O_TMPFILE), with the old file's owner, group and permissions from
    // the start. A run killed before the install leaves nothing behind.
    // Install names it beside the target and renames it over the target.
    unnamed_temporary,
    // The same under a private name beside the target, where a file cannot
    // be made without a name (some file systems, and always on Windows).
    // Install renames it over the target; abandon removes it.
    named_temporary,
    // The target itself, a regular file the runner may write but could not
    // give back to its owner and group, rewritten as on DOS. Its bytes are
    // held until the install empties it and writes them; abandon leaves it
    // untouched.
    in_place,
    // A character device (/dev/null, NUL, a terminal, a serial line, a
    // printer): its bytes are held until the install writes them, which
    // waits as the device makes it wait (the break still ends the wait).
    // Nothing is synced.
    device,
};

struct Replacement {
    ReplacementKind kind = ReplacementKind::none;
    FileHandle file = kNoFile;  // the temporary, or the target opened in place
    Location target;
    std::string temporary;  // a named temporary's name
    std::string held;       // what is written in place, until the install
};

// One run's display files going into place: the directories whose renames
// are not yet on disk, each once.
class Installation {
public:
    Installation() = default;
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Puts a finished replacement in place of its target; its directory is
    // synced later, with the others of the run. The replacement is then
    // let go.
    void install(Replacement& replacement);
    // Syncs each directory a rename went into, then forgets them all.
    void sync_directories();
    // Lets them go unsynced: the run has failed.
    void forget();

private:
    void add_directory(const Location& renamed);

    struct Pending {
        FileHandle directory;
        std::uint64_t device;
        std::uint64_t inode;
        std::string path;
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
// All of the bytes, or the error trap (a full disk among others).
void write_all(FileHandle file, const char* bytes, std::size_t size);
// More of the new picture: into the temporary at once, or held for what is
// written in place.
inline void write_replacement(Replacement& replacement, const char* bytes, std::size_t size) {
    if (replacement.kind == ReplacementKind::in_place || replacement.kind == ReplacementKind::device)
        replacement.held.append(bytes, size);
    else
        write_all(replacement.file, bytes, size);
}
// Sets a temporary's bytes on their way to disk without waiting for them,
// so that the syncs of a set's files, one after another just before the
// install, wait on writes already under way together instead of each
// starting its own. Nothing where the system has no such call.
void start_writing_back(Replacement& replacement);
// The new picture whole and, for a temporary, on disk, so a crash after
// the install never leaves an empty file under the display file's name.
void finish_replacement(Replacement& replacement);
// Closes and removes a temporary, and lets go of what was held: the target
// keeps its old contents.
void abandon_replacement(Replacement& replacement);

// ---- one run's set kept together --------------------------------------

// Locks on the directories of one run's display files, held from before
// its first display file is opened until its last one is in place, so that
// another run on this machine that writes display files into one of them
// waits its turn and a caller never reads a set made by two runs. The
// system lets them go when the run ends, however it ends (kill -9 too);
// nothing is left in the BBS directory.
class DirectoryLocks {
public:
    DirectoryLocks() = default;
    ~DirectoryLocks() { let_go(); }
    DirectoryLocks(DirectoryLocks&& other) noexcept
        : held_(std::move(other.held_)), locked_(std::move(other.locked_)) {
        other.held_.clear();
        other.locked_.clear();
    }
    DirectoryLocks& operator=(DirectoryLocks&& other) noexcept {
        if (this != &other) {
            let_go();
            held_ = std::move(other.held_);
            locked_ = std::move(other.locked_);
            other.held_.clear();
            other.locked_.clear();
        }
        return *this;
    }
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;

    // Each lock held, or a directory still to be locked; kNoFile where one
    // was given up.
    std::vector<FileHandle>& held() { return held_; }
    // The directories whose lock is held: given up or refused, none is.
    std::vector<DirectoryFacts>& locked() { return locked_; }
    bool holds(const DirectoryFacts& directory) const {
        for (const DirectoryFacts& each : locked_)
            if (each.same_directory(directory)) return true;
        return false;
    }

private:
    void let_go();
    std::vector<FileHandle> held_;
    std::vector<DirectoryFacts> locked_;
};

// Locks the directory of each display file, each directory once, in an
// order every run keeps (so two runs never wait on each other in a circle),
// retrying while another process holds one. The wait ends at once for the
// break key or a termination signal (RunInterrupted). A directory that
// cannot be locked (one the runner may only search, or a network file
// system that refuses locks) is left unlocked. Since anyone who may read a
// directory may lock it, a lock still held by another process after
// `limit` of waiting in all is gone without, and a line on standard error
// says so.
DirectoryLocks lock_directories(const std::vector<const Location*>& display_files, std::chrono::milliseconds limit);

// The line on standard error for a directory gone without its lock.
inline std::string lock_given_up_line(const std::string& directory, std::chrono::milliseconds limit) {
    return "lumeko: " + printable_name(directory) + ": another process has held the display directory for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
           " s; going on without it";
}

// ---- drives and shares -------------------------------------------------

// The length of the drive or network share a path starts with, where the
// system has such names: "C:" (the current directory of drive C), "C:\",
// "\\server\share\" ("/" separating as well as "\"). 0 when the path
// starts with none, and always 0 on a system without drives, where a
// colon in a path is a refused character like any other.
std::size_t drive_or_share_prefix(std::string_view path);
// The directory such a prefix names, held as any other.
HeldDirectory open_drive_or_share(const std::string& prefix);

}  // namespace lumeko::platform
