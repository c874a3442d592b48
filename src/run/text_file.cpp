#include "run/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "run/dos_path.h"
#include "run/error_trap.h"
#include "run/line_scan.h"
#include "run/signal_watch.h"

namespace lumeko {

namespace {

constexpr std::size_t kBufferSize = 128 * 1024;
constexpr int kCtrlZ = 0x1A;  // DOS end of the data: nothing after it is read
constexpr char kCR = '\r';
constexpr char kLF = '\n';

// A name for the temporary file that will become the display file. O_EXCL
// does the real work of keeping it private; the name only has to be
// unlikely to be taken.
std::string temporary_name(const std::string& directory, unsigned attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    std::snprintf(name, sizeof name, ".lumeko-%ld-%lx-%u.tmp", static_cast<long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec), attempt);
    return directory == "/" ? "/" + std::string(name) : directory + "/" + name;
}

// Repeats a system call cut short by a signal, unless that signal ends the
// run. A signal already noted is acted on before the call, so it cannot be
// missed by a call that then blocks on a FIFO with nobody at the other end.
template <typename Call>
auto retry_interrupted(Call call) {
    for (;;) {
        act_on_pending_signal();
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

void sync_directory(const std::string& directory) {
    int fd = retry_interrupted([&] { return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return;
    // Some file systems cannot sync a directory; the rename itself stands.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        close(fd);
        fail("cannot sync directory");
    }
    close(fd);
}

// What tells one file from another, and a file from itself rewritten.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool regular = false;
};

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && same_time(a.modified, b.modified) &&
           same_time(a.changed, b.changed) && a.regular == b.regular;
}

FileIdentity identity_of(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) fail("cannot stat");
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, S_ISREG(st.st_mode)};
}

}  // namespace

// The file count_lines last counted, and where some of its lines end.
struct TextFile::CountedFile {
    FileIdentity identity;
    bool usable = false;
    LineEndTable ends;
};

constexpr std::align_val_t kBufferAlignment{4096};

void TextFile::AlignedDelete::operator()(char* bytes) const { ::operator delete[](bytes, kBufferAlignment); }

TextFile::TextFile() : buffer_(static_cast<char*>(::operator new[](kBufferSize, kBufferAlignment))) {}

TextFile::~TextFile() { close_all_files(); }

// ---- reading ---------------------------------------------------------

void TextFile::open_for_reading(std::string_view path) {
    if (mode_ != Mode::closed) fail("a file is already open");
    std::string resolved = resolve_path(path);
    int fd = retry_interrupted([&] { return open(resolved.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) fail("cannot open for reading");
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        fail("not a readable file");
    }
    fd_ = fd;
    mode_ = Mode::reading;
    read_pos_ = read_len_ = 0;
    buffer_offset_ = 0;
    ended_ = false;
}

void TextFile::refill() {
    buffer_offset_ += read_len_;
    ssize_t got = retry_interrupted([&] { return read(fd_, buffer_.get(), kBufferSize); });
    if (got < 0) fail("read error");
    read_pos_ = 0;
    read_len_ = static_cast<std::size_t>(got);
}

// The next byte of the data, or -1 once the data has ended (the physical
// end of the file or a Ctrl-Z), without consuming it.
int TextFile::peek_byte() {
    if (mode_ != Mode::reading) fail("file not open for reading");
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

bool TextFile::at_end_of_file() { return peek_byte() < 0; }

std::string TextFile::read_line() {
    if (at_end_of_file()) fail("read past the end of the data");
    std::string text;
    // A CR right after a LF that is text (a Unix line end) is text too; the
    // line ends at the next CR that follows anything else.
    bool after_text_lf = false;
    for (int c; (c = peek_byte()) >= 0;) {
        skip_byte();
        if (c == kCR && !after_text_lf) {
            if (peek_byte() == kLF) skip_byte();
            break;
        }
        after_text_lf = (c == kLF);
        if (c == 0) continue;  // NULs are padding, never text
        if (text.size() == kLongestText) fail("line too long");
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::uint64_t TextFile::count_lines() {
    if (mode_ != Mode::reading) fail("file not open for reading");
    if (buffer_offset_ != 0 || read_pos_ != 0) fail("counting starts at the top");
    if (!counted_) counted_ = std::make_unique<CountedFile>();
    counted_->usable = false;
    if (ended_) return 0;  // empty, or a Ctrl-Z first
    const FileIdentity before = identity_of(fd_);
    LineCounter counter(counted_->ends);
    // The buffer may already hold the first block (after at_end_of_file).
    bool data_left = read_len_ == 0 || counter.scan(buffer_.get(), read_len_);
    while (data_left) {
        // A long count from a slow disk makes no console operation to act
        // on a break at, and reads of a file are never cut short by one.
        act_on_pending_signal();
        refill();
        if (read_len_ == 0) break;
        data_left = counter.scan(buffer_.get(), read_len_);
    }
    read_pos_ = read_len_;
    ended_ = true;
    // Remembered only for a file that stood still while it was counted.
    counted_->identity = identity_of(fd_);
    counted_->usable = counted_->identity.regular && counted_->identity == before;
    return counter.lines();
}

std::uint64_t TextFile::skip_counted_lines(std::uint64_t lines) {
    if (mode_ != Mode::reading) fail("file not open for reading");
    if (!counted_ || !counted_->usable || buffer_offset_ != 0 || read_len_ != 0 || ended_) return 0;
    if (!(identity_of(fd_) == counted_->identity)) return 0;
    const LineEnd* end = counted_->ends.last_at_or_before(lines);
    if (end == nullptr) return 0;
    const auto start = static_cast<off_t>(end->cr_offset + 1);
    if (lseek(fd_, start, SEEK_SET) != start) return 0;
    buffer_offset_ = end->cr_offset + 1;
    // An LF right after the CR belongs to that line end, as in read_line.
    if (peek_byte() == kLF) skip_byte();
    return end->lines;
}

std::string TextFile::read_field() {
    int c;
    while ((c = peek_byte()) == ' ') skip_byte();
    if (c < 0) fail("read past the end of the data");
    std::string text;
    if (c == '"') {
        // Quoted: everything up to the closing quote, commas and line ends
        // included, so a path may hold a comma.
        skip_byte();
        bool closed = false;
        while ((c = peek_byte()) >= 0) {
            skip_byte();
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == 0) continue;
            if (text.size() == kLongestText) fail("field too long");
            text.push_back(static_cast<char>(c));
        }
        if (closed) {
            while ((c = peek_byte()) == ' ') skip_byte();
            if (c == ',') {
                skip_byte();
            } else if (c == kCR) {
                skip_byte();
                if (peek_byte() == kLF) skip_byte();
            }
        }
        return text;
    }
    // Unquoted: up to a comma or a line-ending CR. Unix LFs are dropped,
    // with a CR straight after them, so LF-only lines run together.
    bool after_lf = false;
    while ((c = peek_byte()) >= 0) {
        skip_byte();
        if (c == ',') break;
        if (c == kCR && !after_lf) {
            if (peek_byte() == kLF) skip_byte();
            break;
        }
        bool dropped = (c == kLF || c == kCR || c == 0);
        after_lf = (c == kLF);
        if (dropped) continue;
        if (text.size() == kLongestText) fail("field too long");
        text.push_back(static_cast<char>(c));
    }
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

void TextFile::close_reading() {
    close(fd_);
    fd_ = -1;
    mode_ = Mode::closed;
}

// ---- writing ---------------------------------------------------------

void TextFile::open_for_writing(std::string_view path) {
    if (mode_ != Mode::closed) fail("a file is already open");
    target_path_ = resolve_path(path);
    replace_by_rename_ = true;
    keep_mode_ = false;
    struct stat st;
    if (stat(target_path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail("display path is a directory");
        if (!S_ISREG(st.st_mode)) replace_by_rename_ = false;  // /dev/null and the like
        keep_mode_ = true;
        target_mode_ = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        fail("display path unusable");
    }

    int fd = -1;
    if (replace_by_rename_) {
        std::string directory = directory_of(target_path_);
        for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temp_path_ = temporary_name(directory, attempt);
            // O_EXCL with O_NOFOLLOW: never write through a name someone
            // else planted in a shared display directory.
            fd = retry_interrupted([&] {
                return open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            });
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            temp_path_.clear();
            fail("cannot create display file");
        }
    } else {
        fd = retry_interrupted([&] { return open(target_path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
        if (fd < 0) fail("cannot open display device");
    }
    fd_ = fd;
    mode_ = Mode::writing;
    write_len_ = 0;
}

void TextFile::flush_buffer() {
    std::size_t done = 0;
    while (done < write_len_) {
        ssize_t put = retry_interrupted([&] { return write(fd_, buffer_.get() + done, write_len_ - done); });
        if (put <= 0) fail("write failed");  // a full disk among others
        done += static_cast<std::size_t>(put);
    }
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
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    temp_path_.clear();
    mode_ = Mode::closed;
}

// ---- closing ---------------------------------------------------------

void TextFile::close_file() {
    if (mode_ == Mode::reading) {
        close_reading();
        return;
    }
    if (mode_ != Mode::writing) return;
    flush_buffer();
    if (replace_by_rename_) {
        if (keep_mode_ && fchmod(fd_, target_mode_) != 0) fail("cannot keep permissions");
        // On disk before the rename, so a crash never leaves an empty file
        // under the display file's name.
        if (fsync(fd_) != 0) fail("cannot sync display file");
    }
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) fail("close failed");
    if (replace_by_rename_) {
        if (rename(temp_path_.c_str(), target_path_.c_str()) != 0) fail("cannot replace display file");
        temp_path_.clear();
        sync_directory(directory_of(target_path_));
    }
    mode_ = Mode::closed;
}

void TextFile::close_all_files() {
    if (mode_ == Mode::reading) close_reading();
    else if (mode_ == Mode::writing) abandon_writing();
}

}  // namespace lumeko
