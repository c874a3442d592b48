// SPDX-License-Identifier: MIT
#include "dos/text_reader.h"

#include <algorithm>

#include "base/failure.h"
#include "base/printable_name.h"
#include "dos/dos_path.h"
#include "dos/line_rules.h"
#include "platform/reading.h"

namespace lumeko {

namespace {

constexpr std::size_t kBufferSize = FileWork::kBufferSize;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The UTF-16 taken at a time: what it becomes fits the buffer.
constexpr std::size_t kUtf16Block = kBufferSize / 2;
static_assert(Utf16Decoder::most_written(kUtf16Block) <= kBufferSize, "a decoded block fits the buffer");
static_assert(Utf16Decoder::kMostFinished <= kBufferSize, "the decoder's last bytes fit the buffer");

// Which directory a run that cron started was in is what the sysop cannot
// see: a name missing there says where it was looked for. A path from the
// root says that itself.
platform::OpenedFile open_found(const platform::Location& file, bool from_working_directory) {
    try {
        return platform::open_existing_file(file);
    } catch (const RunFailure& failure) {
        if (file.entry.kind() != platform::EntryKind::none || !from_working_directory) throw;
        fail_about(failure.subject(),
                   std::string(failure.what()) + " (looked in " + printable_name(file.directory_path) + ")");
    }
}

}  // namespace

TextReader::TextReader() : own_work_(std::make_unique<FileWork>()), work_(*own_work_) {}

TextReader::TextReader(FileWork& work) : work_(work) {}

TextReader::~TextReader() { close_file(); }

void TextReader::open_for_reading(std::string_view path, std::string_view typed) {
    if (open_) fail("a file is already open");
    // Named to the sysop as typed: that is the name they will look for.
    name_ = typed.empty() ? path : typed;
    const platform::OpenedFile opened = open_found(resolve_path(path, FinalLink::followed, typed, &work_.lookups()),
                                                   names_from_working_directory(path));
    start_reading(opened.handle, opened.identity);
}

void TextReader::open_copy(platform::FileHandle copy, std::string_view name) {
    if (open_) {
        platform::close_reading_file(copy);
        fail("a file is already open");
    }
    name_ = name;
    if (!platform::seek_to(copy, 0)) {
        platform::close_reading_file(copy);
        fail("the copy cannot be read back");
    }
    start_reading(copy, platform::identity_of(copy));
}

// From here the file is closed with the reader, whatever happens next.
void TextReader::start_reading(platform::FileHandle file, const platform::FileIdentity& opened) {
    try {
        buffer_ = work_.take_buffer();
    } catch (...) {
        platform::close_reading_file(file);
        throw;
    }
    file_ = file;
    opened_ = opened;
    open_ = true;
    read_pos_ = read_len_ = 0;
    buffer_offset_ = 0;
    ended_ = false;
    line_number_ = 0;
    first_.clear();
    skip_byte_order_mark();
}

std::string_view TextReader::byte_order_mark() const {
    return data_start_ == kByteOrderMark.size() ? kByteOrderMark : std::string_view();
}

bool TextReader::reads_only_once() const {
    expect_open();
    return platform::reads_only_once(file_);
}

// Editors on today's systems may start a UTF-8 file with a byte-order mark.
// It says how the file is written, not what it says: left in, it would
// become part of the first tagline or of the first display path. Notepad's
// "Unicode" is UTF-16 with its mark, read as the UTF-8 it stands for; a
// UTF-32 file would read as a NUL between every two letters, and is refused.
void TextReader::skip_byte_order_mark() {
    refill();
    // A pipe may hand the first bytes over one at a time.
    while (read_len_ > 0 && read_len_ < kLongestByteOrderMark &&
           could_grow_into_a_mark(std::string_view(buffer_, read_len_))) {
        const std::size_t got = platform::read_block(file_, buffer_ + read_len_, kBufferSize - read_len_);
        if (got == 0) break;
        read_len_ += got;
    }
    first_.assign(buffer_, std::min(read_len_, kUtf16LookBytes));
    const ByteOrderMark mark = byte_order_mark_of(std::string_view(buffer_, read_len_));
    switch (mark) {
    case ByteOrderMark::none: break;
    case ByteOrderMark::utf8: read_pos_ = kByteOrderMark.size(); break;
    case ByteOrderMark::utf16_little_endian: start_utf16(Utf16Order::little_endian, length_of(mark)); break;
    case ByteOrderMark::utf16_big_endian: start_utf16(Utf16Order::big_endian, length_of(mark)); break;
    case ByteOrderMark::utf32: fail("a UTF-32 file: save it as UTF-8");
    }
    data_start_ = offset();
}

// What the buffer holds past the mark is UTF-16 still: it waits with the
// rest. From here the reader's offsets are those of the UTF-8 the file
// becomes, with UTF-8's mark in front, so a copy of that (mark and all)
// reads back at the same offsets.
void TextReader::start_utf16(Utf16Order order, std::size_t mark_length) {
    utf16_.emplace(order);
    raw_.assign(buffer_ + mark_length, read_len_ - mark_length);
    raw_.resize(kBufferSize);
    raw_pos_ = 0;
    raw_len_ = read_len_ - mark_length;
    raw_ended_ = false;
    read_pos_ = read_len_ = 0;
    buffer_offset_ = kByteOrderMark.size();
}

// The next block of UTF-8 into the buffer; 0 at the end of the file. A
// block that leaves only part of a character waits for the next one.
std::size_t TextReader::decode_utf16_block() {
    for (;;) {
        if (raw_pos_ == raw_len_) {
            if (raw_ended_) return 0;
            raw_pos_ = 0;
            raw_len_ = platform::read_block(file_, raw_.data(), kUtf16Block);
            if (raw_len_ == 0) {
                raw_ended_ = true;
                return utf16_->finish(buffer_);
            }
        }
        const std::size_t take = std::min(kUtf16Block, raw_len_ - raw_pos_);
        const std::size_t written = utf16_->decode(raw_.data() + raw_pos_, take, buffer_);
        raw_pos_ += take;
        if (written > 0) return written;
    }
}

void TextReader::expect_open() const {
    if (!open_) fail("file not open for reading");
}

void TextReader::refill() {
    buffer_offset_ += read_len_;
    read_len_ = utf16_ ? decode_utf16_block() : platform::read_block(file_, buffer_, kBufferSize);
    read_pos_ = 0;
    // Only where this block goes on from the first bytes kept: not after a
    // restart, nor in UTF-8 decoded from UTF-16.
    if (!utf16_ && first_.size() < kUtf16LookBytes && buffer_offset_ == first_.size())
        first_.append(buffer_, std::min(read_len_, kUtf16LookBytes - first_.size()));
}

// The next byte of the data, or -1 once the data has ended (the physical
// end of the file or a Ctrl-Z), without consuming it.
int TextReader::peek_byte() {
    expect_open();
    if (ended_) return -1;
    if (read_pos_ == read_len_) {
        refill();
        if (read_len_ == 0) {
            ended_ = true;
            return -1;
        }
    }
    int c = static_cast<unsigned char>(buffer_[read_pos_]);
    if (c == kCtrlZ) {
        ended_ = true;
        return -1;
    }
    return c;
}

// The line a reader was in when it reached the limit, counted as the
// readers have passed line ends, for the sysop to find it.
void TextReader::fail_too_long() const {
    fail("line " + std::to_string(line_number_) + " is " + std::to_string(kLongestText + 1) + " bytes or longer");
}

bool TextReader::at_end_of_file() { return peek_byte() < 0; }

std::string TextReader::read_line() {
    if (at_end_of_file()) fail("read past the end of the data");
    std::string text;
    LineRule rule;
    ++line_number_;
    std::size_t length = 0;  // NULs too
    for (int c; (c = peek_byte()) >= 0;) {
        skip_byte();
        const ByteRole role = rule.step(static_cast<unsigned char>(c));
        if (role == ByteRole::line_end) {
            c = peek_byte();
            if (c >= 0 && rule.step(static_cast<unsigned char>(c)) == ByteRole::line_end_tail) skip_byte();
            break;
        }
        if (length++ == kLongestText) fail_too_long();
        if (role == ByteRole::text) text.push_back(static_cast<char>(c));
    }
    return text;
}

std::optional<std::string> TextReader::read_field() {
    int c;
    while ((c = peek_byte()) == ' ') skip_byte();
    if (c < 0) return std::nullopt;
    std::string text;
    if (line_number_ == 0) line_number_ = 1;
    if (c == '"') {
        // Quoted: everything up to the closing quote, commas and line ends
        // included, so a path may hold a comma.
        skip_byte();
        bool closed = false;
        std::size_t length = 0;  // NULs too
        while ((c = peek_byte()) >= 0) {
            skip_byte();
            if (c == '"') {
                closed = true;
                break;
            }
            if (length++ == kLongestText) fail_too_long();
            if (c != kNul) text.push_back(static_cast<char>(c));
        }
        if (closed) {
            while ((c = peek_byte()) == ' ') skip_byte();
            if (c == ',') {
                skip_byte();
            } else if (c == kCR || c == kLF) {
                skip_line_end();
            }
        }
        return text;
    }
    // Unquoted: up to a comma or a line end.
    std::size_t length = 0;  // the NULs too
    while ((c = peek_byte()) >= 0) {
        if (c == kCR || c == kLF) {
            skip_line_end();
            break;
        }
        skip_byte();
        if (c == ',') break;
        if (length++ == kLongestText) fail_too_long();
        if (c != kNul) text.push_back(static_cast<char>(c));
    }
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// At a CR or an LF: takes the line end it starts, a CR LF whole.
void TextReader::skip_line_end() {
    const int c = peek_byte();
    skip_byte();
    if (c == kCR && peek_byte() == kLF) skip_byte();
    ++line_number_;
}

std::string_view TextReader::next_block() {
    expect_open();
    if (ended_) return {};
    if (read_pos_ == read_len_) refill();
    const std::string_view block(buffer_ + read_pos_, read_len_ - read_pos_);
    read_pos_ = read_len_;
    if (block.empty()) ended_ = true;
    return block;
}

bool TextReader::restart_at(std::uint64_t offset) {
    expect_open();
    if (utf16_ || !platform::seek_to(file_, offset)) return false;
    read_pos_ = read_len_ = 0;
    buffer_offset_ = offset;
    ended_ = false;
    return true;
}

platform::FileIdentity TextReader::identity() const {
    expect_open();
    return platform::identity_of(file_);
}

const platform::FileIdentity& TextReader::opened_identity() const {
    expect_open();
    return opened_;
}

void TextReader::close_file() {
    if (!open_) return;
    platform::close_reading_file(file_);
    file_ = platform::kNoFile;
    work_.give_back_buffer();
    buffer_ = nullptr;
    utf16_.reset();
    raw_ = std::string();
    open_ = false;
    name_.clear();
}

}  // namespace lumeko
