// SPDX-License-Identifier: MIT
#pragma once
// Directories held open and the names in them, looked up without being
// steered by what others plant there, and the drives and shares a path
// may start with (see handles.h for what every platform header promises).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/failure.h"
#include "platform/handles.h"

namespace lumeko::platform {

// ---- directories ------------------------------------------------------

// How the bytes of a name are to be read where the system's names are
// UTF-16 (Windows): in the OEM code page, as a DOS program's paths were, or
// as UTF-8, as the paths of a CONFIG.TAG saved as UTF-16 come. On Linux a
// name is its bytes either way.
enum class NameText { oem_code_page, utf8 };

// What a held directory is: which one it is (its device and inode, or
// their like), and who besides its owner and root may put names in it:
// anyone, as in /tmp, or some users, as in an upload area its group or an
// ACL lets a co-sysop write. Either way it is shared, and what others put
// there is judged before it is used (see EntryFacts). Kept only where the
// system has such rules; Windows leaves them to its access checks.
struct DirectoryFacts {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool anyone_may_write = false;
    // Its group may write, or a user or group its ACL names (after the
    // ACL's mask), other than its owner and root.
    bool members_may_write = false;
    std::uint32_t owner = 0;
    // The mount it is on, where the system numbers mounts and the directory
    // is shared (0 otherwise): an entry on another mount is looked at
    // before anything is asked of it.
    std::uint64_t mount = 0;

    bool shared() const { return anyone_may_write || members_may_write; }
    bool same_directory(const DirectoryFacts& other) const { return device == other.device && inode == other.inode; }
};

// A directory held open while a path is looked up in it, so that each step
// of the lookup starts from the directory the step before found, never from
// a path that someone may have changed in between. Search permission is
// enough to hold one.
class HeldDirectory {
public:
    HeldDirectory() = default;
    explicit HeldDirectory(FileHandle handle) : handle_(handle) {}
    // The same directory as `same`, held by a handle of its own: what it is
    // is known already.
    HeldDirectory(FileHandle handle, const HeldDirectory& same) : handle_(handle), facts_(same.facts_) {}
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
// A name in the directory at this path, written as the system writes a
// path ("C:\BBS\TAGLINE.ASC", "/srv/bbs/tagline.asc"), for messages.
std::string path_in_directory(const std::string& directory_path, const std::string& name);

enum class EntryKind { none, directory, link, other };

struct EntryFacts {
    // none for a name that is missing, and for one passed over.
    EntryKind kind = EntryKind::none;
    // Why the entry is never to be used, empty when it may be. In a
    // directory anyone may write to (such as /tmp), sticky or not, an entry
    // is the sysop's own only when it belongs to the runner or to the
    // system and is not a second name of a file ("has 2 hard links"). In
    // one only some users may write (its group, or users its ACL names),
    // what the runner, root or the directory's owner has there is used; of
    // a co-sysop's entries, a plain file (her text is the BBS's own) and a
    // link that leads to what she owns are used, and nothing else; a second
    // name of a file is read unless root owns the file. In either, an
    // entry on a FUSE mount of another user, whose owners are whatever she
    // says and whose daemon may never answer, is not used. Such an entry is
    // passed over as if it were not there, and a run that then finds
    // nothing says why.
    std::string not_used;
    // What the entry is, where the system tells it from the one opening;
    // nothing for a name that is missing or passed over.
    std::optional<FileIdentity> identity;
    // Its type and permission bits, owner, group and number of names, from
    // that same opening, where the system keeps them (0 where it does not),
    // so nothing about the entry is asked of the system twice.
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t links = 0;
    // A link of another user in a directory some users may write: followed
    // only to a file (or directory) that `owner` owns too, so that she
    // cannot lead the run to what she could not read herself.
    bool followed_only_to_its_owner = false;
    // Why the entry is not to be read, though it may be replaced: in a
    // directory some users may write, a second name of a file root owns
    // (her hard link to /etc/shadow). A display file there is replaced by
    // a new one, which leaves the other name alone.
    std::string not_read;
    bool planted() const { return !not_used.empty(); }
};
// What is said of an entry passed over, or of a name another entry bars:
// "not used: " and the reason.
inline std::string not_used_words(const std::string& reason) { return "not used: " + reason; }
// The failure of a lookup that found only an entry passed over.
[[noreturn]] inline void fail_not_used(const std::string& reason) { fail(not_used_words(reason)); }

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
    Entry(Entry&& other) noexcept : handle_(other.handle_), facts_(std::move(other.facts_)) { other.handle_ = kNoFile; }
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
Entry open_entry(const HeldDirectory& directory, const std::string& name, NameText text = NameText::oem_code_page);
// The directory an entry found in `directory` is, held from then on;
// ".." (with no entry) is the physical parent.
HeldDirectory open_subdirectory(const HeldDirectory& directory, const std::string& name, Entry entry = {},
                                NameText text = NameText::oem_code_page);
// The same directory held a second time, for a lookup that goes on from
// it while the first hold is still needed.
HeldDirectory hold_again(const HeldDirectory& directory);
// Where a link points, as written in it.
std::string read_link(const Entry& link);
// Calls `each` with every name in the directory but . and ..; nothing when
// it cannot be listed (a search-only directory). Each name in `text`.
void list_directory(const HeldDirectory& directory, const std::function<void(std::string_view)>& each,
                    NameText text = NameText::oem_code_page);

// A name in a held directory: where a file is, or is to be.
struct Location {
    HeldDirectory directory;
    std::string name;
    std::string directory_path;               // as found, for messages
    Entry entry;                              // what the name was found to be
    NameText text = NameText::oem_code_page;  // of `name`
};

// ---- drives and shares -------------------------------------------------

// The length of the drive or network share a path starts with, where the
// system has such names: "C:" (the current directory of drive C), "C:\",
// "\\server\share\" ("/" separating as well as "\"). 0 when the path
// starts with none, and always 0 on a system without drives, where a
// colon in a path is a refused character like any other.
std::size_t drive_or_share_prefix(std::string_view path);
// The directory such a prefix names, held as any other.
HeldDirectory open_drive_or_share(const std::string& prefix, NameText text = NameText::oem_code_page);

}  // namespace lumeko::platform
