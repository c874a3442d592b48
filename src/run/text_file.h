#pragma once
// The program's one file channel, with the DOS text-file conventions the
// tag file, CONFIG.TAG and the display files follow: CR LF line ends, Ctrl-Z
// as the end of the data, NUL bytes dropped on reading. At most one file is
// open at a time. Every failure throws RunFailure.
//
// Display files are never written in place: open_for_writing creates a
// fresh temporary file beside the target and close_file renames it over the
// target once every byte is on disk, so a BBS showing the file to a caller
// sees either the old picture or the new one, never half of one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumeko {

// Lines and unquoted fields this long or longer are refused rather than
// read; anything shorter is read whole.
inline constexpr std::size_t kLongestText = 32766;

class TextFile {
public:
    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void open_for_reading(std::string_view path);
    void open_for_writing(std::string_view path);

    bool at_end_of_file();
    std::string read_line();
    std::string read_field();

    // The tag file's counting pass, right after open_for_reading: the lines
    // read_line would give up to the end of the data, found without
    // building them (a collection of hundreds of megabytes is counted at
    // the speed of the disk). Fails where read_line would, on a line too
    // long. Remembers some line ends of the file for skip_counted_lines.
    std::uint64_t count_lines();
    // The fetch pass's shortcut, right after open_for_reading: when this is
    // the very file count_lines last counted, unchanged since (same device,
    // inode, size, modification and change time), moves to the start of a
    // remembered line, at most `lines` lines in, and returns the lines it
    // passed. Otherwise returns 0 and the reading starts at the top.
    std::uint64_t skip_counted_lines(std::uint64_t lines);

    void write_text(std::string_view bytes);
    void write_line(std::string_view bytes);

    // Reading: closes. Writing: flushes, syncs and puts the new file in
    // place of the target.
    void close_file();
    // Closes whatever is open; a display file still being written is
    // abandoned, so its target keeps its previous contents.
    void close_all_files();

private:
    enum class Mode { closed, reading, writing };
    struct CountedFile;

    int peek_byte();
    void skip_byte() { ++read_pos_; }
    void refill();
    void flush_buffer();
    void close_reading();
    void abandon_writing();

    Mode mode_ = Mode::closed;
    int fd_ = -1;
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
    std::unique_ptr<CountedFile> counted_;

    std::size_t write_len_ = 0;
    std::string target_path_;
    std::string temp_path_;
    bool replace_by_rename_ = true;  // false for devices such as /dev/null
    bool keep_mode_ = false;
    mode_t target_mode_ = 0;
};

}  // namespace lumeko
