// SPDX-License-Identifier: MIT
#include "dos/text_file.h"

#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "base/failure.h"
#include "dos/dos_path.h"
#include "dos/line_rules.h"
#include "dos/lock_lines.h"
#include "platform/console.h"
#include "platform/reading.h"
#include "platform/system.h"

namespace lumeko {

namespace {

constexpr std::size_t kBufferSize = 128 * 1024;
constexpr std::align_val_t kBufferAlignment{4096};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void TextFile::AlignedDelete::operator()(char* bytes) const { ::operator delete[](bytes, kBufferAlignment); }

TextFile::TextFile() : buffer_(static_cast<char*>(::operator new[](kBufferSize, kBufferAlignment))) {}

TextFile::~TextFile() { close_all_files(); }

// ---- reading ---------------------------------------------------------

void TextFile::open_for_reading(std::string_view path, std::string_view typed) {
    if (mode_ != Mode::closed) fail("a file is already open");
    // Named to the sysop as typed: that is the name they will look for.
    name_ = typed.empty() ? path : typed;
    const platform::OpenedFile opened =
        platform::open_existing_file(resolve_path(path, FinalLink::followed, typed, &working_directory_));
    start_reading(opened.handle, opened.identity);
}

void TextFile::open_copy(platform::FileHandle copy, std::string_view name) {
    if (mode_ != Mode::closed) {
        platform::close_reading_file(copy);
        fail("a file is already open");
    }
    name_ = name;
    if (!platform::seek_to(copy, 0)) {
        platform::close_reading_file(copy);
        fail("the copy cannot be read back");
    }
    reading_ = copy;  // closed with the channel, whatever happens next
    mode_ = Mode::reading;
    start_reading(copy, platform::identity_of(copy));
}

void TextFile::start_reading(platform::FileHandle file, const platform::FileIdentity& opened) {
    reading_ = file;
    opened_ = opened;
    mode_ = Mode::reading;
    read_pos_ = read_len_ = 0;
    buffer_offset_ = 0;
    ended_ = false;
    line_number_ = 0;
    skip_byte_order_mark();
}

std::string_view TextFile::byte_order_mark() const {
    return data_start_ == kByteOrderMark.size() ? kByteOrderMark : std::string_view();
}

bool TextFile::reads_only_once() const {
    expect_reading();
    return platform::reads_only_once(reading_);
}

// Editors on today's systems may start a UTF-8 file with a byte-order mark.
// It says how the file is written, not what it says: left in, it would
// become part of the first tagline or of the first display path.
void TextFile::skip_byte_order_mark() {
    refill();
    // A pipe may hand the first bytes over one at a time.
    while (read_len_ > 0 && read_len_ < kByteOrderMark.size() &&
           std::string_view(buffer_.get(), read_len_) == kByteOrderMark.substr(0, read_len_)) {
        const std::size_t got = platform::read_block(reading_, buffer_.get() + read_len_, kBufferSize - read_len_);
        if (got == 0) break;
        read_len_ += got;
    }
    if (read_len_ >= kByteOrderMark.size() &&
        std::string_view(buffer_.get(), kByteOrderMark.size()) == kByteOrderMark) {
        read_pos_ = kByteOrderMark.size();
    }
    data_start_ = offset();
}

void TextFile::keep_unwritten(const std::string& what) {
    expect_reading();
    const platform::FileIdentity kept = opened_;
    for (KeptFile& file : kept_) {
        if (file.what == what) {
            file.identity = kept;
            return;
        }
    }
    kept_.push_back({kept, what});
}

void TextFile::expect_reading() const {
    if (mode_ != Mode::reading) fail("file not open for reading");
}

void TextFile::refill() {
    buffer_offset_ += read_len_;
    read_len_ = platform::read_block(reading_, buffer_.get(), kBufferSize);
    read_pos_ = 0;
}

// The next byte of the data, or -1 once the data has ended (the physical
// end of the file or a Ctrl-Z), without consuming it.
int TextFile::peek_byte() {
    expect_reading();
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
void TextFile::fail_too_long() const {
    fail("line " + std::to_string(line_number_) + " is " + std::to_string(kLongestText + 1) + " bytes or longer");
}

bool TextFile::at_end_of_file() { return peek_byte() < 0; }

std::string TextFile::read_line() {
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

std::optional<std::string> TextFile::read_field() {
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
void TextFile::skip_line_end() {
    const int c = peek_byte();
    skip_byte();
    if (c == kCR && peek_byte() == kLF) skip_byte();
    ++line_number_;
}

std::string_view TextFile::next_block() {
    expect_reading();
    if (ended_) return {};
    if (read_pos_ == read_len_) refill();
    const std::string_view block(buffer_.get() + read_pos_, read_len_ - read_pos_);
    read_pos_ = read_len_;
    if (block.empty()) ended_ = true;
    return block;
}

bool TextFile::restart_at(std::uint64_t offset) {
    expect_reading();
    if (!platform::seek_to(reading_, offset)) return false;
    read_pos_ = read_len_ = 0;
    buffer_offset_ = offset;
    ended_ = false;
    return true;
}

platform::FileIdentity TextFile::identity() const {
    expect_reading();
    return platform::identity_of(reading_);
}

const platform::FileIdentity& TextFile::opened_identity() const {
    expect_reading();
    return opened_;
}

void TextFile::close_reading() {
    platform::close_reading_file(reading_);
    reading_ = platform::kNoFile;
    mode_ = Mode::closed;
    name_.clear();
}

// ---- writing ---------------------------------------------------------

void TextFile::refuse_if_kept(const platform::FileIdentity& target) const {
    for (const KeptFile& file : kept_)
        if (file.identity.same_file(target)) fail("the same file as " + file.what);
}

// A link at a display path is replaced, never followed; but one that leads
// to the tag file or CONFIG.TAG (sysops link one CONFIG.TAG into each node
// directory) is refused like the file itself, or the next run would read
// a picture for its configuration. A link that leads nowhere is no input.
void TextFile::refuse_link_to_kept(const platform::Location& link) const {
    std::optional<platform::FileIdentity> leads_to;
    try {
        leads_to = platform::identity_of(resolve_link(link).entry);
    } catch (const RunFailure&) {
        return;
    }
    if (leads_to) refuse_if_kept(*leads_to);
}

// A path of the set was looked up ahead as far as its directory, which is
// locked now: only its last component is left to look up. Where that
// lookup failed, the path fails now, as it would have then.
platform::Location TextFile::look_up_for_writing(std::string_view path) {
    for (auto it = ahead_.begin(); it != ahead_.end(); ++it) {
        if (it->path != path) continue;
        LookedUpAhead looked = std::move(*it);
        ahead_.erase(it);
        if (looked.failure) std::rethrow_exception(looked.failure);
        return finish_lookup(std::move(*looked.lookup));
    }
    return resolve_path(path, FinalLink::kept, {}, &working_directory_);
}

void TextFile::open_for_writing(std::string_view path) {
    if (mode_ != Mode::closed) fail("a file is already open");
    name_ = path;
    platform::Location target = as_one_with_the_set(look_up_for_writing(path));
    if (target.entry.kind() == platform::EntryKind::link) refuse_link_to_kept(target);
    writing_ = platform::begin_replacement(std::move(target),
                                           [&](const platform::FileIdentity& file) { refuse_if_kept(file); });
    mode_ = Mode::writing;
    write_len_ = 0;
}

void TextFile::flush_buffer() {
    writing_.write(buffer_.get(), write_len_);
    write_len_ = 0;
}

void TextFile::write_text(std::string_view bytes) {
    if (mode_ != Mode::writing) fail("file not open for writing");
    while (!bytes.empty()) {
        if (write_len_ == kBufferSize) flush_buffer();
        std::size_t room = kBufferSize - write_len_;
        std::size_t take = bytes.size() < room ? bytes.size() : room;
        std::memcpy(buffer_.get() + write_len_, bytes.data(), take);
        write_len_ += take;
        bytes.remove_prefix(take);
    }
}

void TextFile::write_line(std::string_view bytes) {
    write_text(bytes);
    write_text("\r\n");
}

void TextFile::abandon_writing() {
    writing_.abandon();
    writing_ = {};
    mode_ = Mode::closed;
    name_.clear();
}

// ---- closing ---------------------------------------------------------

void TextFile::close_file() {
    if (mode_ == Mode::reading) {
        close_reading();
        return;
    }
    if (mode_ != Mode::writing) return;
    flush_buffer();
    if (in_set_) {
        writing_.start_writing_back();
        prepared_.push_back({std::move(writing_), name_});
    } else {
        writing_.finish();
        installing_.install(writing_);
    }
    writing_ = {};
    mode_ = Mode::closed;
    name_.clear();
}

void TextFile::close_all_files() {
    installing_.forget();
    if (mode_ == Mode::reading) close_reading();
    else if (mode_ == Mode::writing) abandon_writing();
    for (Prepared& file : prepared_) file.replacement.abandon();
    prepared_.clear();
    installed_.clear();
    ahead_.clear();
    in_set_ = false;
    locks_ = {};
}

// ---- one run's set -----------------------------------------------------

void TextFile::begin_display_set(const std::vector<std::string>& paths, std::chrono::milliseconds lock_limit) {
    ahead_.clear();
    for (const std::string& path : paths) {
        // Looked up ahead as far as the directory, to know what to lock. A
        // path that leads nowhere now is not locked, and fails the run, with
        // its usual line, when its file is opened, before anything of the
        // set is in place.
        LookedUpAhead looked{path, std::nullopt, nullptr};
        try {
            looked.lookup = resolve_directory_of(path, &working_directory_);
        } catch (const RunFailure&) {
            looked.failure = std::current_exception();
        }
        ahead_.push_back(std::move(looked));
    }
    std::vector<const platform::Location*> directories;
    for (const LookedUpAhead& looked : ahead_)
        if (looked.lookup) directories.push_back(&looked.lookup->location);
    // Nothing is said yet while another run is only slow to let go.
    const auto tell = [&](platform::LockNews news, const std::string& directory) {
        if (news == platform::LockNews::given_up) platform::write_error_line(lock_given_up_line(directory, lock_limit));
    };
    locks_ = platform::lock_directories(directories, lock_limit, tell);
    in_set_ = true;
}

// A new file that an earlier path of the set names in other letters is the
// same file, as DOS took it: both go to the earlier name, and the later
// picture is the one left there.
platform::Location TextFile::as_one_with_the_set(platform::Location target) const {
    if (prepared_.empty() || target.entry.kind() != platform::EntryKind::none)
        return target;
    const platform::DirectoryFacts& directory = target.directory.facts();
    for (const Prepared& earlier : prepared_) {
        const platform::Location& there = earlier.replacement.target();
        if (same_ignoring_case(there.name, target.name) && there.directory.facts().same_directory(directory)) {
            target.name = there.name;
            break;
        }
    }
    return target;
}

// Once part of the set is in place the rest goes in too: signals wait.
void TextFile::install_prepared(Prepared& file) {
    std::optional<platform::SignalsHeld> held;
    if (file.replacement.install_must_hold_signals(!installed_.empty())) held.emplace();
    name_ = file.name;
    installing_.install(file.replacement);
    file.replacement = {};  // its directory too, held no longer
    installed_.push_back(file.name);
}

void TextFile::install_display_set() {
    // Every new picture on disk before any goes into place.
    for (Prepared& file : prepared_) {
        name_ = file.name;
        file.replacement.finish();
    }
    // The last moment a break or a termination signal noted while the set
    // was prepared stops it whole.
    platform::act_on_pending_signal();
    for (Prepared& file : prepared_) install_prepared(file);
    name_.clear();
    prepared_.clear();
    installed_.clear();
    ahead_.clear();
    in_set_ = false;
    installing_.sync_directories();
    locks_ = {};
}

}  // namespace lumeko
