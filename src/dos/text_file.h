// SPDX-License-Identifier: MIT
#pragma once
// The program's one file channel, with the DOS text-file conventions the
// tag file, CONFIG.TAG and the display files follow: CR LF line ends
// written, CR LF, CR or LF line ends read (line_rules.h), Ctrl-Z as the end
// of the data, NUL bytes dropped on reading, a UTF-8 byte-order mark at the
// very start skipped. At most one file is open at a time. Every failure
// throws RunFailure.
//
// Display files are not written in place: open_for_writing creates a fresh
// temporary file beside the target and close_file renames it over the
// target once every byte is on disk, so a BBS showing the file to a caller
// sees either the old picture or the new one, never half of one. Devices
// are written in place, and so is a file the runner may write but could
// not give back to its owner (see the platform's Replacement).
//
// A run's three display files are one set: while a set is open, each
// display file closed stays finished but out of sight (so more than one
// file is open then), and only install_display_set puts them all in
// place, so a failure or a break before that leaves all three as they
// were, and a caller never sees today's ASCII picture beside yesterday's
// ANSI one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_path.h"
#include "platform/directory_locks.h"
#include "platform/entries.h"
#include "platform/handles.h"
#include "platform/replacement.h"

namespace lumeko {

class TextFile {
public:
    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // `typed`: the same path as the sysop typed it, looked up first (see
    // resolve_path) and the name messages give the file; without it, `path`.
    void open_for_reading(std::string_view path, std::string_view typed = {});
    // From now on no display path may name the file open for reading: it
    // is refused on opening as "the same file as <what>".
    void keep_unwritten(const std::string& what);
    void open_for_writing(std::string_view path);
    // Reads an open file from its top instead, a copy of a file that could
    // be read only once (see platform::ScratchFile), and closes it when done.
    // `name`: the file it is a copy of, for messages.
    void open_copy(platform::FileHandle copy, std::string_view name);

    bool at_end_of_file();
    // A line of up to kLongestText bytes is read whole; a longer one fails.
    std::string read_line();
    // The next field, or nothing when the data ends before one starts (a
    // CONFIG.TAG that is short of paths); the line limit holds for a field,
    // quoted or not.
    std::optional<std::string> read_field();

    void write_text(std::string_view bytes);
    void write_line(std::string_view bytes);

    // Reading: closes. Writing: flushes and syncs the new file, then puts
    // it in place of the target; or, while a set is open, sets its bytes on
    // their way to disk and keeps it for install_display_set.
    void close_file();
    // Closes a file being read. A display file still being written, and
    // each one of an open set, is abandoned instead, so its target keeps
    // its previous contents; the set's locks go. The renames not yet
    // flushed are left to the system.
    void close_all_files();
    // Opens a set for the display files at these paths: locks the
    // directory of each (waiting at most `lock_limit` for another run to
    // let go), so another run's set cannot mix with this one.
    void begin_display_set(const std::vector<std::string>& paths, std::chrono::milliseconds lock_limit);
    // Syncs the set's new files, then puts them in place in the order they
    // were written, syncs each directory once, and lets the locks go.
    void install_display_set();
    // While the set goes into place: those already in place, for the line
    // on standard error when one of the rest fails.
    const std::vector<std::string>& installed_already() const { return installed_; }

    // For passes that apply the line rules themselves, on a file open for
    // reading. The unread bytes, a block at a time as they come from the
    // file, Ctrl-Z and all: such a pass must stop at a Ctrl-Z itself.
    // Empty at the physical end of the file.
    std::string_view next_block();
    // Goes on reading from this offset of the file instead; false (and the
    // reading position unchanged) where the file cannot seek.
    bool restart_at(std::uint64_t offset);
    // The path of the file open, or being opened, as it was given, so the
    // sysop can be told which file failed.
    const std::string& name_in_use() const { return name_; }

    // The line the next field starts on, from 1, for messages.
    std::uint64_t field_line() const { return line_number_ == 0 ? 1 : line_number_; }

    // The file offset of the next byte to be read.
    std::uint64_t offset() const { return buffer_offset_ + read_pos_; }
    // Nothing has been read yet but a byte-order mark.
    bool at_start_of_data() const { return offset() == data_start_; }
    // The byte-order mark skipped at the top, if there was one.
    std::string_view byte_order_mark() const;
    // A pipe, a FIFO or a device: what is read now cannot be read again.
    bool reads_only_once() const;
    // What tells the open file from another, or from itself rewritten: as
    // it is now, and as it was when it was opened.
    platform::FileIdentity identity() const;
    const platform::FileIdentity& opened_identity() const;

private:
    enum class Mode { closed, reading, writing };

    int peek_byte();
    void skip_byte() { ++read_pos_; }
    void refill();
    void start_reading(platform::FileHandle file, const platform::FileIdentity& opened);
    void skip_byte_order_mark();
    void skip_line_end();
    void flush_buffer();
    void close_reading();
    void abandon_writing();
    platform::Location as_one_with_the_set(platform::Location target) const;
    struct Prepared {
        platform::Replacement replacement;
        std::string name;
    };
    void install_prepared(Prepared& file);
    void expect_reading() const;
    [[noreturn]] void fail_too_long() const;
    void refuse_if_kept(const platform::FileIdentity& target) const;
    void refuse_link_to_kept(const platform::Location& link) const;
    platform::Location look_up_for_writing(std::string_view path);

    Mode mode_ = Mode::closed;
    std::string name_;
    platform::FileHandle reading_ = platform::kNoFile;
    platform::FileIdentity opened_;
    platform::Replacement writing_;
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
    // Shared by the lookups of every file the channel opens (a cache, so
    // also by the ones of const members).
    mutable WorkingDirectoryPath working_directory_;
    // Page-aligned: the kernel copies a block into a buffer that is not
    // several times slower on some processors.
    struct AlignedDelete {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char[], AlignedDelete> buffer_;
    std::size_t read_pos_ = 0;
    std::size_t read_len_ = 0;
    std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
    bool ended_ = false;  // physical end or Ctrl-Z seen; stays set
    std::uint64_t data_start_ = 0;  // past a byte-order mark
    // The line being read, from 1 (0 before the first), for messages only:
    // a restart in the middle of the file leaves it counting from there.
    std::uint64_t line_number_ = 0;
    std::size_t write_len_ = 0;
};

}  // namespace lumeko
