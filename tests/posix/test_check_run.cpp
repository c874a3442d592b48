// SPDX-License-Identifier: MIT
// `lumeko --check` on tag files, from the built program: each finding on
// its line in its words, the summary line and the exit status; the rows
// and the cut it tells against the ASCII file a run then writes; and a
// check that reads a FIFO in its one pass and leaves the BBS directory as
// it was, with nothing opened for writing and no lock taken.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "support/strace.h"

namespace {

using namespace std::string_literals;
using lumeko_test::RunOptions;
using lumeko_test::ScratchDir;

const std::string kConfig = "TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n";
// The rest of the summary line for kConfig in `dir`.
std::string plans_in(const std::string& dir) {
    return "; first display path TAGLINE.ASC (" + dir + "/TAGLINE.ASC): create a new file; second display path " +
           "TAGLINE.ANS (" + dir + "/TAGLINE.ANS): create a new file; third display path TAGLINE.RIP (" + dir +
           "/TAGLINE.RIP): create a new file\n";
}

std::string counts(int taglines, int empty, int wrapped, int cut, int question_marks) {
    return std::to_string(taglines) + (taglines == 1 ? " tagline, " : " taglines, ") + std::to_string(empty) +
           (empty == 1 ? " empty line skipped, " : " empty lines skipped, ") + std::to_string(wrapped) + " wrapped, " +
           std::to_string(cut) + " cut, " + std::to_string(question_marks) + " with a \"?\"";
}

std::string words(int count, const std::string& word) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + word;
    return text;
}

// 2,047 lines of 64 bytes: what follows starts 64 bytes before the end of
// the first 128 KiB read.
const std::string kFirstRead = [] {
    std::string lines;
    for (int i = 0; i < 2047; ++i) lines += std::string(62, 'x') + "\r\n";
    return lines;
}();

// A tag file that is a FIFO, fed once from a thread of the test: all at
// once, or `piece` bytes a write, each written once the reader has taken
// the last, so that each read the run makes gets one piece.
class FedFifo {
public:
    FedFifo(const std::string& path, std::string bytes, std::size_t piece = 0) : path_(path) {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        feeder_ = std::thread([this, bytes, piece] {
            const int fd = open(path_.c_str(), O_WRONLY);
            if (fd < 0) return;
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t left = bytes.size() - at;
                const ssize_t wrote = write(fd, bytes.data() + at, piece == 0 ? left : std::min(piece, left));
                if (wrote <= 0) break;
                at += static_cast<std::size_t>(wrote);
                if (piece > 0) wait_until_taken(fd);
            }
            close(fd);
        });
    }
    // Once the run is over: a feeder the run never opened is let go.
    ~FedFifo() {
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        feeder_.join();
        if (fd >= 0) close(fd);
    }

private:
    // Until nothing written is left unread, the reader has gone (POLLERR),
    // or a deadline for a run that never reads on.
    static void wait_until_taken(int fd) {
        const auto deadline = std::chrono::steady_clock::now() + lumeko_test::kGenerousWait;
        for (int unread = 0; ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;) {
            pollfd gone{fd, 0, 0};
            if (poll(&gone, 1, 1) > 0 || std::chrono::steady_clock::now() > deadline) return;
        }
    }

    std::string path_;
    std::thread feeder_;
};

// `text`, UTF-8, as a Windows editor saves it as "Unicode": UTF-16 of
// either byte order, with its mark or without.
std::string utf16(const std::string& text, bool little_endian, bool mark = true) {
    std::u16string units = mark ? u"\uFEFF" : u"";
    for (std::size_t at = 0; at < text.size();) {
        const char32_t lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t i = 1; i < length; ++i)
            point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
        at += length;
        if (point < 0x10000) {
            units += static_cast<char16_t>(point);
        } else {
            units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        }
    }
    std::string bytes;
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

struct Case {
    const char* name;
    std::string tag_file;  // none where it is "-"
    std::vector<std::string> findings;
    std::string counts;
    int status;
    std::string config = kConfig;
    std::size_t piece = 0;  // the tag file a FIFO fed so many bytes a write; a file where 0
};

TEST(CheckRun, EachFindingOnItsLineAndTheExitStatus) {
    const std::string cut_line = words(14, "the mail carrier were a");
    const std::string every_end = "a\r\n\r\nsmile \xF0\x9F\x98\x80\n\n" + words(20, "word") +
                                  "\r\re\x1a\r\nafter the end";
    const std::vector<std::string> every_end_findings = {"lumeko.def:2: empty: skipped",
                                                         "lumeko.def:3: shown as \"?\": U+1F600",
                                                         "lumeko.def:4: empty: skipped",
                                                         "lumeko.def:5: 99 bytes: wrapped into 2 rows",
                                                         "lumeko.def:6: empty: skipped"};
    const std::string three_lines = "One tagline\nAnother tagline\nA third tagline here\n";
    const std::string unmarked_words = "looks like UTF-16 without a byte-order mark: save it with one, or as UTF-8";
    const std::string unmarked = "lumeko.def: " + unmarked_words;
    const std::vector<Case> cases = {
        {"nothing to tell", "One tagline\r\nAnother one\r\n", {}, counts(2, 0, 0, 0, 0), 0},
        {"empty lines numbered as an editor numbers them, whatever ends them",
         "a\r\n\r\nb\n\nc\r\rd\n\x00\x00\r\ne"s,
         {"lumeko.def:2: empty: skipped", "lumeko.def:4: empty: skipped", "lumeko.def:6: empty: skipped",
          "lumeko.def:8: empty: skipped"},
         counts(5, 4, 0, 0, 0),
         0},
        {"a byte-order mark, NULs, and nothing read past a Ctrl-Z",
         "\xEF\xBB\xBF\x00One\x00\r\n\r\nTwo\x1a\x01 after the end\r\n\r\n"s,
         {"lumeko.def:2: empty: skipped"},
         counts(2, 1, 0, 0, 0),
         0},
        {"wrapped",
         words(20, "word") + "\r\n" + words(40, "word") + "\r\n",
         {"lumeko.def:1: 99 bytes: wrapped into 2 rows", "lumeko.def:2: 199 bytes: wrapped into 3 rows"},
         counts(2, 0, 2, 0, 0),
         0},
        {"cut, the row's end quoted",
         "short\n" + cut_line + "\n",
         {"lumeko.def:2: 335 bytes: cut after byte 215: the third row ends \"e a the mail carrier were a...\""},
         counts(2, 0, 0, 1, 0),
         3},
        {"a character code page 437 cannot show",
         "smile \xF0\x9F\x98\x80 please\r\n",
         {"lumeko.def:1: shown as \"?\": U+1F600"},
         counts(1, 0, 0, 0, 1),
         3},
        {"five named, the rest counted, each once",
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF0\x9F\x98\x80\xE2\x98\x83\xE2\x98\x84\xE2\x98\x85"
         "\xE2\x98\x86\r\n",
         {"lumeko.def:1: shown as \"?\": U+1F600, U+1F601, U+1F602, U+2603, U+2604 and 2 more"},
         counts(1, 0, 0, 0, 1),
         3},
        {"look-alikes and a question mark of the file's own are no loss",
         "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 caf\xC3\xA9, why?\r\n",
         {},
         counts(1, 0, 0, 0, 0),
         0},
        {"a tab is no loss", "a\tb\r\n", {"lumeko.def:1: tab shown as a space"}, counts(1, 0, 0, 0, 0), 0},
        {"control bytes, each named once",
         "a\x08\x08"
         "b\x1b[0m\x07\x7f\t\x01\r\n",
         {"lumeko.def:1: backspace (0x08) shown as \"?\"; escape (0x1b) shown as \"?\"; bell (0x07) shown as \"?\"; "
          "delete (0x7f) shown as \"?\"; tab shown as a space; control character (0x01) shown as \"?\""},
         counts(1, 0, 0, 0, 1),
         3},
        {"nothing to show",
         "   \r\n\xE2\x80\x8B\r\nx\r\n",
         {"lumeko.def:1: shows nothing once converted", "lumeko.def:2: shows nothing once converted"},
         counts(3, 0, 0, 0, 0),
         0},
        {"code page 437, told once at its first such line",
         "plain\r\ncaf\x82\r\nna\x8Bve\r\n",
         {"lumeko.def:2: not UTF-8: its bytes are shown as code page 437"},
         counts(3, 0, 0, 0, 0),
         0},
        {"not told where most lines with high bytes are UTF-8",
         "caf\xC3\xA9\r\nna\xC3\xAFve\r\ncaf\x82\r\n",
         {},
         counts(3, 0, 0, 0, 0),
         0},
        {"a line that crosses a read",
         kFirstRead + words(20, "word") + "\r\n",
         {"lumeko.def:2048: 99 bytes: wrapped into 2 rows"},
         counts(2048, 0, 1, 0, 0),
         0},
        {"a CR LF that a read cuts in two",
         kFirstRead + std::string(63, 'y') + "\r\nz\r\n",
         {},
         counts(2049, 0, 0, 0, 0),
         0},
        {"a line too long, in the run's words",
         "ok\r\n" + std::string(32767, 'A') + "\r\nafter\r\n",
         {"lumeko.def:2: line 2 is 32767 bytes or longer"},
         counts(1, 0, 0, 0, 0),
         1},
        {"no tag file", "-", {"lumeko.def: No such file or directory (looked in @DIR@)"}, counts(0, 0, 0, 0, 0), 1},
        {"no taglines",
         "\r\n\r\n",
         {"lumeko.def:1: empty: skipped", "lumeko.def:2: empty: skipped", "lumeko.def: no taglines"},
         counts(0, 2, 0, 0, 0),
         1},
        // Saved as UTF-16: read as the UTF-8 it stands for, on the lines an
        // editor shows.
        {"UTF-16 little-endian, its lines numbered as an editor numbers them", utf16(every_end, true),
         every_end_findings, counts(4, 3, 1, 0, 1), 3},
        {"UTF-16 big-endian", utf16(every_end, false), every_end_findings, counts(4, 3, 1, 0, 1), 3},
        {"UTF-32, refused as a run refuses it",
         "\xFF\xFE\x00\x00O\x00\x00\x00"s,
         {"lumeko.def: a UTF-32 file: save it as UTF-8"},
         counts(0, 0, 0, 0, 0),
         1},
        // Saved as UTF-16 without a mark: read as today, a NUL between every
        // two letters, and told of, as far as its first 64 bytes show.
        {"UTF-16 little-endian without a mark",
         utf16(three_lines, true, false),
         {"lumeko.def:4: empty: skipped", unmarked},
         counts(3, 1, 0, 0, 0),
         3},
        {"UTF-16 big-endian without a mark", utf16(three_lines, false, false), {unmarked}, counts(3, 0, 0, 0, 0), 3},
        {"exactly 4 bytes, little-endian", utf16("ab", true, false), {unmarked}, counts(1, 0, 0, 0, 0), 3},
        {"exactly 4 bytes, big-endian", utf16("ab", false, false), {unmarked}, counts(1, 0, 0, 0, 0), 3},
        {"fewer than 4 bytes", utf16("ab", true, false).substr(0, 3), {}, counts(1, 0, 0, 0, 0), 0},
        {"a 0x00 missing at the last odd offset of the 64",
         utf16(std::string(31, 'x'), true, false) + "yz\r\n",
         {},
         counts(1, 0, 0, 0, 0),
         0},
        {"a 0x00 missing past the 64",
         utf16(std::string(32, 'x'), true, false) + "yz\r\n",
         {unmarked},
         counts(1, 0, 0, 0, 0),
         3},
        {"a UTF-8 file's mark is no UTF-16", "\xEF\xBB\xBF" + utf16("ab", true, false), {}, counts(1, 0, 0, 0, 0), 0},
        {"from a pipe, a byte at a time",
         utf16(three_lines, true, false),
         {"lumeko.def:4: empty: skipped", unmarked},
         counts(3, 1, 0, 0, 0),
         3,
         kConfig,
         1},
        {"a short one from a pipe, a byte at a time",
         utf16("abc", true, false),
         {unmarked},
         counts(1, 0, 0, 0, 0),
         3,
         kConfig,
         1},
        {"a CONFIG.TAG without a mark that still reads",
         "One\r\n",
         {"CONFIG.TAG: " + unmarked_words},
         counts(1, 0, 0, 0, 0),
         3,
         utf16("TAGLINE.ASC\nTAGLINE.ANS\nTAGLINE.RIP\n", true, false)},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.write("CONFIG.TAG", c.config);
        std::optional<FedFifo> fifo;
        if (c.piece > 0) fifo.emplace(dir.at("lumeko.def"), c.tag_file, c.piece);
        else if (c.tag_file != "-") dir.write("lumeko.def", c.tag_file);
        RunOptions options;
        options.deadline_seconds = static_cast<int>(lumeko_test::kGenerousWait.count());
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {"--check", "lumeko.def"}, options);
        fifo.reset();
        std::string expected;
        for (std::string finding : c.findings) {
            // "@DIR@": the case's own directory.
            if (const std::size_t at = finding.find("@DIR@"); at != std::string::npos)
                finding.replace(at, 5, dir.path());
            expected += finding + "\n";
        }
        expected += "lumeko.def: " + c.counts + plans_in(dir.path());
        EXPECT_EQ(result.out, expected) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_EQ(result.ending, lumeko_test::exited(c.status)) << c.name;
    }
}

// The scan passes short plain lines many bytes at a time: a byte that is
// not printable ASCII is found at any place in the line, and the last
// printable ones on either side of the range pass as plain.
TEST(CheckRun, AControlByteIsFoundWhereverItStands) {
    struct Byte {
        char byte;
        std::string finding;  // "" for none
    };
    const std::vector<Byte> bytes = {{'\x01', "control character (0x01) shown as \"?\""},
                                     {'\x1f', "control character (0x1f) shown as \"?\""},
                                     {'\x7f', "delete (0x7f) shown as \"?\""},
                                     {'\t', "tab shown as a space"},
                                     {' ', ""},
                                     {'~', ""}};
    for (const Byte& b : bytes) {
        ScratchDir dir;
        dir.write("CONFIG.TAG", kConfig);
        std::string tags, expected;
        for (std::size_t at = 0; at < 40; ++at) {
            std::string line(40, 'x');
            line[at] = b.byte;
            tags += line + "\n";
            if (!b.finding.empty()) expected += "lumeko.def:" + std::to_string(at + 1) + ": " + b.finding + "\n";
        }
        dir.write("lumeko.def", tags);
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {"--check"});
        EXPECT_EQ(result.out.substr(0, result.out.rfind("lumeko.def: ")), expected) << b.finding;
    }
}

// Rows 5 to 7 of an ASCII file are the panel's; a row of the tagline
// holds more than its border and spaces.
std::vector<std::string> tagline_rows_of(const std::string& ascii) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    for (int line = 1; line <= 7; ++line) {
        const std::size_t end = ascii.find("\r\n", at);
        const std::string text = ascii.substr(at, end - at);
        at = end + 2;
        if (line < 5) continue;
        const std::size_t first = text.find_first_not_of(" \xB3");
        if (first != std::string::npos) rows.push_back(text.substr(first, text.find_last_not_of(" \xB3") - first + 1));
    }
    return rows;
}

// What the check tells of each tagline against what a run on it then
// draws: as many rows, and a cut exactly where the box's last row ends.
TEST(CheckRun, RowsAndCutAreWhatTheRunDraws) {
    const std::vector<std::string> taglines = {
        std::string(74, 'x'),     std::string(75, 'x'),
        words(20, "word"),        words(37, "word"),
        words(38, "word"),        words(60, "word"),
        std::string(300, 'y'),    "   leading spaces " + words(30, "then words"),
        words(10, "tab\tspaced"), words(40, "caf\xC3\xA9"),
    };
    for (const std::string& tagline : taglines) {
        ScratchDir dir;
        dir.write("CONFIG.TAG", kConfig);
        dir.write("lumeko.def", tagline + "\r\n");
        const lumeko_test::RunResult check = lumeko_test::run_lumeko(dir, {"--check"});
        ASSERT_EQ(lumeko_test::run_lumeko(dir, {}).status, 0) << tagline;
        const std::vector<std::string> rows = tagline_rows_of(dir.read("TAGLINE.ASC"));
        ASSERT_FALSE(rows.empty()) << tagline;
        const std::size_t cut_at = check.out.find(": cut after byte ");
        if (cut_at != std::string::npos) {
            EXPECT_EQ(check.status, 3) << tagline;
            EXPECT_EQ(rows.size(), 3u) << tagline;
            const std::size_t quote = check.out.find("ends \"", cut_at) + 6;
            const std::string excerpt = check.out.substr(quote, check.out.find("\"\n", quote) - quote);
            ASSERT_GE(rows.back().size(), excerpt.size()) << tagline;
            EXPECT_EQ(rows.back().substr(rows.back().size() - excerpt.size()), excerpt) << tagline;
        } else if (rows.size() > 1) {
            EXPECT_NE(check.out.find(": wrapped into " + std::to_string(rows.size()) + " rows\n"), std::string::npos)
                << tagline << "\n"
                << check.out;
        } else {
            EXPECT_EQ(check.out.find("bytes: wrapped"), std::string::npos) << tagline;
        }
        EXPECT_EQ(rows.back().size() >= 3 && rows.back().substr(rows.back().size() - 3) == "...",
                  cut_at != std::string::npos)
            << tagline;
    }
}

// Every entry below a directory: its name, inode, size, times, mode.
void snapshot(const std::string& path, std::vector<std::string>& entries) {
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    const auto ns = [](const timespec& time) {
        return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
    };
    entries.push_back(path + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " + ns(st.st_mtim) +
                      " " + ns(st.st_ctim) + " " + std::to_string(st.st_mode));
}

std::vector<std::string> snapshot(const ScratchDir& dir) {
    std::vector<std::string> entries;
    snapshot(dir.path(), entries);
    // A FIFO's times are those of its last write.
    for (const std::string& name : dir.listing())
        if (name.find(".def") == std::string::npos) snapshot(dir.at(name), entries);
    return entries;
}

// A directory with yesterday's display files in it, held locked as
// another node's run would hold it: the check reads a FIFO through in its
// one pass, tells the same as of a plain file, waits for no lock and
// changes no entry, no byte and no time stamp.
TEST(CheckRun, ReadsAFifoOnceAndChangesNothing) {
    ScratchDir dir;
    dir.write("CONFIG.TAG", kConfig);
    for (const char* name : {"TAGLINE.ASC", "TAGLINE.ANS", "TAGLINE.RIP"}) dir.write(name, "yesterday's picture");
    const std::string tags = "first\r\n\r\n" + words(20, "word") + "\r\nsmile \xF0\x9F\x98\x80\r\n";
    dir.write("plain.def", tags);
    const lumeko_test::RunResult plain = lumeko_test::run_lumeko(dir, {"--check", "plain.def"});

    const int lock = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    lumeko_test::RunResult piped;
    std::vector<std::string> before;
    {
        FedFifo fifo(dir.at("piped.def"), tags);
        before = snapshot(dir);
        RunOptions options;
        options.short_lock_wait = true;
        options.deadline_seconds = static_cast<int>(lumeko_test::kGenerousWait.count());
        piped = lumeko_test::run_lumeko(dir, {"--check", "piped.def"}, options);
        EXPECT_EQ(snapshot(dir), before);
    }
    close(lock);
    EXPECT_EQ(piped.ending, lumeko_test::exited(3)) << piped.err;
    EXPECT_EQ(piped.err, "");
    std::string expected = plain.out;
    for (std::size_t at; (at = expected.find("plain.def")) != std::string::npos;) expected.replace(at, 9, "piped.def");
    EXPECT_EQ(piped.out, expected);
}

// What the kernel is asked, where strace can watch: no file opened to
// write or made, not even one without a name for a copy of the FIFO, no
// name changed, no lock, no time stamp set.
TEST(CheckRun, OpensNothingToWriteAndLocksNothing) {
    const std::string strace = lumeko_test::strace_path();
    if (strace.empty()) GTEST_SKIP() << "strace cannot watch a program run under qemu-user";
    ScratchDir dir;
    dir.write("CONFIG.TAG", kConfig);
    dir.write("TAGLINE.ASC", "yesterday's picture");
    ScratchDir logs;
    const std::string log = logs.at("calls");
    lumeko_test::RunResult result;
    {
        FedFifo fifo(dir.at("piped.def"), "first\r\nsecond\r\n");
        const char* asan = std::getenv("ASAN_OPTIONS");
        RunOptions options;
        options.run_under = {strace,
                             "-f",
                             "-qq",
                             "-o",
                             log,
                             "-E",
                             std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                                 "detect_leaks=0",
                             "-e",
                             "trace=%file,%desc"};
        options.deadline_seconds = static_cast<int>(lumeko_test::kGenerousWait.count());
        result = lumeko_test::run_lumeko(dir, {"--check", "piped.def"}, options);
    }
    EXPECT_EQ(result.ending, lumeko_test::exited(0)) << result.err;
    const std::string calls = lumeko_test::read_file(log);
    ASSERT_NE(calls.find("piped.def"), std::string::npos) << calls;
    for (const char* word : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TMPFILE", "rename", "unlink", "mkdir", " link(",
                             " linkat(", "flock(", "F_SETLK", "utimensat(", "fchmod", "fchown", "ftruncate("}) {
        EXPECT_EQ(calls.find(word), std::string::npos) << word << " in\n" << calls;
    }
}

}  // namespace
