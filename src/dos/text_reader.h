// SPDX-License-Identifier: MIT
#pragma once
// The tag file and CONFIG.TAG read by the DOS text-file conventions: CR LF,
// CR or LF line ends (line_rules.h), Ctrl-Z as the end of the data, NUL
// bytes dropped, a UTF-8 byte-order mark at the very start skipped. A file
// that starts with UTF-16's mark is turned into UTF-8 as it is read, and the
// rules apply to that; one that starts with UTF-32's is refused. One file is
// open at a time. Every failure throws RunFailure.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf16.h"
#include "dos/file_work.h"
#include "platform/entries.h"
#include "platform/handles.h"

namespace lumeko {

class TextReader {
public:
    // With a buffer and lookups of its own, or with those of the run.
    TextReader();
    explicit TextReader(FileWork& work);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // `typed`: the same path as the sysop typed it, looked up first (see
    // resolve_path) and the name messages give the file; without it, `path`.
    void open_for_reading(std::string_view path, std::string_view typed = {});
    // Reads an open file from its top instead, a copy of a file that could
    // be read only once (see platform::ScratchFile), and closes it when done.
    // `name`: the file it is a copy of, for messages.
    void open_copy(platform::FileHandle copy, std::string_view name);
    // Nothing when no file is open.
    void close_file();

    bool at_end_of_file();
    // A line of up to kLongestText bytes is read whole; a longer one fails.
    std::string read_line();
    // The next field, or nothing when the data ends before one starts (a
    // CONFIG.TAG that is short of paths); the line limit holds for a field,
    // quoted or not.
    std::optional<std::string> read_field();

    // For passes that apply the line rules themselves. The unread bytes, a
    // block at a time as they come from the file, Ctrl-Z and all: such a
    // pass must stop at a Ctrl-Z itself. Empty at the physical end of the
    // file.
    std::string_view next_block();
    // Goes on reading from this offset of the file instead; false (and the
    // reading position unchanged) where the file cannot seek, or is read as
    // UTF-16.
    bool restart_at(std::uint64_t offset);
    // The path of the file open, or being opened, as it was given, so the
    // sysop can be told which file failed.
    const std::string& name_in_use() const { return name_; }

    // The line the next field starts on, from 1, for messages.
    std::uint64_t field_line() const { return line_number_ == 0 ? 1 : line_number_; }

    // The file offset of the next byte to be read. For a file read as UTF-16,
    // the offset in the UTF-8 it becomes, with the UTF-8 mark in front.
    std::uint64_t offset() const { return buffer_offset_ + read_pos_; }
    // Nothing has been read yet but a byte-order mark.
    bool at_start_of_data() const { return offset() == data_start_; }
    // The byte-order mark skipped at the top, if there was one.
    std::string_view byte_order_mark() const;
    // A pipe, a FIFO or a device: what is read now cannot be read again.
    bool reads_only_once() const;
    // Saved as UTF-16 (with its mark), and read as the UTF-8 it becomes.
    bool reads_utf16() const { return utf16_.has_value(); }
    // The file's first bytes as they came, mark and all, up to
    // kUtf16LookBytes of them, of the file open or the one last closed: what
    // a file saved as UTF-16 without a mark shows itself by, kept as a pipe
    // hands them over, since it cannot be read again.
    std::string_view first_bytes() const { return first_; }
    // What tells the open file from another, or from itself rewritten: as
    // it is now, and as it was when it was opened.
    platform::FileIdentity identity() const;
    const platform::FileIdentity& opened_identity() const;

private:
    int peek_byte();
    void skip_byte() { ++read_pos_; }
    void refill();
    void start_reading(platform::FileHandle file, const platform::FileIdentity& opened);
    void skip_byte_order_mark();
    void start_utf16(Utf16Order order, std::size_t mark_length);
    std::size_t decode_utf16_block();
    void skip_line_end();
    void expect_open() const;
    [[noreturn]] void fail_too_long() const;

    std::unique_ptr<FileWork> own_work_;
    FileWork& work_;
    bool open_ = false;
    std::string name_;
    platform::FileHandle file_ = platform::kNoFile;
    platform::FileIdentity opened_;
    char* buffer_ = nullptr;  // the run's, while a file is open
    std::size_t read_pos_ = 0;
    std::size_t read_len_ = 0;
    std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
    bool ended_ = false;               // physical end or Ctrl-Z seen; stays set
    std::uint64_t data_start_ = 0;     // past a byte-order mark
    std::string first_;
    // A file read as UTF-16: its bytes as they come, decoded into buffer_.
    std::optional<Utf16Decoder> utf16_;
    std::string raw_;
    std::size_t raw_pos_ = 0;
    std::size_t raw_len_ = 0;
    bool raw_ended_ = false;
    // The line being read, from 1 (0 before the first), for messages only:
    // a restart in the middle of the file leaves it counting from there.
    std::uint64_t line_number_ = 0;
};

}  // namespace lumeko
