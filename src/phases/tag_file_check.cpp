// SPDX-License-Identifier: MIT
#include "phases/tag_file_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/printable_name.h"
#include "base/utf16.h"
#include "dos/code_page_437.h"
#include "dos/line_rules.h"
#include "dos/line_scan.h"
#include "phases/check_finding.h"
#include "phases/tagline_as_drawn.h"

namespace lumeko {

namespace {

// A line of printable ASCII this short is shown as it stands, on one row:
// nothing to tell about it, so it is counted and passed.
constexpr std::size_t kPlainWidth = 74;
constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kTilde = 0x7E;  // the last printable ASCII byte
constexpr unsigned char kFirstHighByte = 0x80;
// Characters named in a "?" finding before "and N more".
constexpr std::size_t kNamedCharacters = 5;
// Bytes of a cut row quoted, from its end.
constexpr std::size_t kExcerptBytes = 30;

bool printable_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char byte) {
        const auto code = static_cast<unsigned char>(byte);
        return code >= kSpace && code <= kTilde;
    });
}

bool shows_nothing(std::string_view drawn) { return drawn.find_first_not_of(' ') == std::string_view::npos; }

bool has_high_bytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) >= kFirstHighByte; });
}

// Each byte's top bit set where it is no printable ASCII: a byte from 0x80
// up, or one whose low seven bits are below a space or DEL. No sum carries
// into the next byte, so each mark is exact.
std::uint64_t others_in(const unsigned char* bytes) {
    constexpr std::uint64_t kEach = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = kEach * 0x80;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    const std::uint64_t low = word & ~kHigh;
    const std::uint64_t from_space = low + kEach * (0x80 - kSpace);  // top bit: at least a space
    const std::uint64_t from_delete = low + kEach * (0x80 - 0x7F);   // top bit: DEL
    return (word | ~from_space | from_delete) & kHigh;
}

std::size_t first_marked(std::uint64_t marks) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8;
#else
    return static_cast<std::size_t>(__builtin_clzll(marks)) / 8;
#endif
}

// Where the printable ASCII from `from` on ends: sixteen bytes at a time,
// then byte by byte.
std::size_t plain_run_end(const unsigned char* bytes, std::size_t from, std::size_t to) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    for (; to - from >= 2 * kWord; from += 2 * kWord) {
        const std::uint64_t first = others_in(bytes + from);
        const std::uint64_t second = others_in(bytes + from + kWord);
        if ((first | second) == 0) continue;
        return first != 0 ? from + first_marked(first) : from + kWord + first_marked(second);
    }
    while (from < to && bytes[from] >= kSpace && bytes[from] <= kTilde) ++from;
    return from;
}

// The bytes that stop the scan of a line: a line end, a NUL, a Ctrl-Z.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> stops{};
    for (const unsigned char byte : {kCR, kLF, kNul, kCtrlZ}) stops[byte] = true;
    return stops;
}();

// "U+1F600": as Unicode writes a code point, four hex digits at least.
std::string code_point_name(char32_t point) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[point & 0x0F]);
        point >>= 4;
    } while (point != 0 || digits.size() < 4);
    return "U+" + digits;
}

std::string unshown_text(const std::vector<char32_t>& unshown) {
    std::vector<char32_t> distinct;
    for (const char32_t point : unshown)
        if (std::find(distinct.begin(), distinct.end(), point) == distinct.end()) distinct.push_back(point);
    std::string text = "shown as \"?\": ";
    for (std::size_t i = 0; i < distinct.size() && i < kNamedCharacters; ++i)
        text += (i == 0 ? "" : ", ") + code_point_name(distinct[i]);
    if (distinct.size() > kNamedCharacters)
        text += " and " + std::to_string(distinct.size() - kNamedCharacters) + " more";
    return text;
}

std::string replaced_text(std::string_view replaced) {
    std::string text;
    for (const char byte : replaced) {
        const auto code = static_cast<unsigned char>(byte);
        if (!text.empty()) text += "; ";
        text += code == '\t' ? "tab shown as a space"
                             : byte_name(code) + " (0x" + two_hex_digits(code) + ") shown as \"?\"";
    }
    return text;
}

// Code page 437 bytes as the console shows them to the sysop, then by the
// rule for names in messages.
std::string shown_excerpt(std::string_view row) {
    const std::string_view tail = row.substr(row.size() - std::min(row.size(), kExcerptBytes));
    std::string text;
    for (const char byte : tail) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < kFirstHighByte) text.push_back(byte);
        else text += code_page_437_as_utf8(code);
    }
    return printable_name(text);
}

std::string ordinal(std::size_t number) {
    constexpr const char* kOrdinals[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh"};
    return number >= 1 && number <= std::size(kOrdinals) ? kOrdinals[number - 1] : std::to_string(number) + "th";
}

// Puts `words` at `out`, returning where they end.
template <std::size_t N>
char* put(char* out, const char (&words)[N]) {
    return std::copy(words, words + N - 1, out);
}

// Into `text`, whose room is kept from one line to the next. A wrapped
// tagline's words, the most often told, are put together in place.
void layout_text(std::string& text, std::size_t bytes, const LaidOutTagline& laid_out) {
    constexpr std::size_t kDigits = 20;  // of the widest count
    char words[2 * kDigits + 32];
    char* out = std::to_chars(words, words + kDigits, bytes).ptr;
    out = put(out, " bytes: ");
    if (!laid_out.cut) {
        out = put(out, "wrapped into ");
        out = std::to_chars(out, out + kDigits, laid_out.rows).ptr;
        out = put(out, " rows");
        text.assign(words, out);
        return;
    }
    text.assign(words, out);
    text += "cut after byte " + std::to_string(laid_out.kept) + ": the " + ordinal(laid_out.cut_row) +
            (laid_out.cut_in_rip_text ? " row of the RIP text" : " row") + " ends \"" +
            shown_excerpt(laid_out.cut_row_text) + "\"";
}

// Follows the line rules over the blocks of the file, as read_line and the
// line counter do, and checks each line as it ends. A line that stands
// whole in a block, without a NUL, is checked where it stands; any other is
// gathered byte by byte.
class Checker {
public:
    Checker(TaglineLayout layout, const TagFileCheckHooks& hooks) : layout_(layout), hooks_(hooks) {}

    // False once the data has ended (a Ctrl-Z) or a run would fail here.
    bool scan(std::string_view block);
    void finish();
    void fail_at(std::uint64_t line, const std::string& text) {
        find(line, text);
        summary_.run_would_fail = true;
    }
    const TagFileSummary& summary() const { return summary_; }

private:
    void find(std::uint64_t line, std::string_view text) { hooks_.finding(line, text); }
    // `plain`: the text is known to be printable ASCII.
    void end_line(std::string_view text, bool plain);
    void check_line(std::string_view text, bool plain);

    TaglineLayout layout_;
    const TagFileCheckHooks& hooks_;
    ScanKernel kernel_ = best_scan_kernel();
    std::string layout_words_;
    TagFileSummary summary_;
    LineRule rule_;
    std::uint64_t line_ = 1;  // the physical line in progress
    std::string text_;        // its text so far, where it is gathered
    std::size_t length_ = 0;  // its bytes so far, NULs included
    bool stopped_ = false;
    // Lines holding bytes from 0x80 up, by whether they read as UTF-8, and
    // the first that does not.
    std::uint64_t utf8_lines_ = 0;
    std::uint64_t other_lines_ = 0;
    std::uint64_t first_other_line_ = 0;
};

bool Checker::scan(std::string_view block) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t size = block.size();
    std::size_t at = 0;
    while (at < size && !stopped_) {
        if (length_ == 0) {
            if (rule_.after_cr() && bytes[at] == kLF) {
                rule_.set_after_cr(false);  // the LF of a CR LF
                ++at;
                continue;
            }
            if (!hooks_.tagline) {
                // Most lines of a tag file: short, plain, and starting with
                // a word, taken many at a time.
                const PlainLines run = short_plain_lines(kernel_, block.data() + at, size - at, rule_.after_cr(),
                                                         kPlainWidth);
                if (run.end != 0) {
                    summary_.taglines += run.lines;
                    line_ += run.lines;
                    at += run.end;
                    rule_.set_after_cr(bytes[at - 1] == kCR);
                    continue;
                }
            }
            std::size_t end = plain_run_end(bytes, at, size);
            const bool plain = end < size && (bytes[end] == kCR || bytes[end] == kLF);
            // Those the kernel left: the last of a block, or with none.
            if (plain && end > at && end - at <= kPlainWidth && bytes[at] != kSpace && !hooks_.tagline) {
                ++summary_.taglines;
                ++line_;
                rule_.set_after_cr(bytes[end] == kCR);
                at = end + 1;
                continue;
            }
            while (end < size && !kStops[bytes[end]]) ++end;
            if (end < size && (bytes[end] == kCR || bytes[end] == kLF) && end - at <= kLongestText) {
                end_line(block.substr(at, end - at), plain);
                rule_.set_after_cr(bytes[end] == kCR);
                at = end + 1;
                continue;
            }
        }
        // Byte by byte, to the end of this line or of the block.
        for (bool ended = false; at < size && !ended;) {
            const unsigned char byte = bytes[at++];
            switch (rule_.step(byte)) {
            case ByteRole::end_of_data: stopped_ = true; return false;
            case ByteRole::line_end:
                end_line(text_, false);
                text_.clear();
                length_ = 0;
                ended = true;
                break;
            case ByteRole::line_end_tail: break;
            case ByteRole::padding:
            case ByteRole::text:
                if (length_ == kLongestText) {
                    // In the run's own words: it fails as it counts.
                    fail_at(line_, "line " + std::to_string(line_) + " is " + std::to_string(kLongestText + 1) +
                                       " bytes or longer");
                    stopped_ = true;
                    return false;
                }
                ++length_;
                if (byte != kNul) text_.push_back(static_cast<char>(byte));
                break;
            }
        }
    }
    return !stopped_;
}

void Checker::end_line(std::string_view text, bool plain) {
    check_line(text, plain || printable_ascii(text));
    ++line_;
}

void Checker::check_line(std::string_view text, bool plain) {
    if (text.empty()) {
        ++summary_.empty_lines;
        find(line_, "empty: skipped");
        return;
    }
    const std::uint64_t number = ++summary_.taglines;
    if (plain && text.size() <= kPlainWidth && !shows_nothing(text)) {
        if (hooks_.tagline) hooks_.tagline(number, text, LaidOutTagline{});
        return;
    }
    // As the fetch pass draws it: into code page 437 if it is UTF-8, then
    // its control bytes made harmless.
    std::string drawn_bytes;
    bool question_mark = false;
    if (!plain) {
        if (has_high_bytes(text)) {
            Conversion converted = converted_to_code_page_437(text);
            if (converted.was_utf8) {
                ++utf8_lines_;
            } else if (other_lines_++ == 0) {
                first_other_line_ = line_;
            }
            if (!converted.unshown.empty()) {
                find(line_, unshown_text(converted.unshown));
                question_mark = true;
            }
            drawn_bytes = std::move(converted.bytes);
        } else {
            drawn_bytes = std::string(text);
        }
        DrawnTagline drawn = drawn_tagline(std::move(drawn_bytes));
        if (!drawn.replaced.empty()) {
            find(line_, replaced_text(drawn.replaced));
            question_mark = question_mark || drawn.replaced.find_first_not_of('\t') != std::string::npos;
        }
        drawn_bytes = std::move(drawn.bytes);
        text = drawn_bytes;
    }
    if (question_mark) ++summary_.with_question_mark;
    if (shows_nothing(text)) find(line_, "shows nothing once converted");
    const LaidOutTagline laid_out = layout_(text);
    if (laid_out.cut) {
        ++summary_.cut;
        layout_text(layout_words_, text.size(), laid_out);
        find(line_, layout_words_);
    } else if (laid_out.rows > 1) {
        ++summary_.wrapped;
        layout_text(layout_words_, text.size(), laid_out);
        find(line_, layout_words_);
    }
    if (hooks_.tagline) hooks_.tagline(number, text, laid_out);
}

void Checker::finish() {
    // The last line, ended by the end of the data alone.
    if (!summary_.run_would_fail && length_ > 0) check_line(text_, printable_ascii(text_));
    // A file mostly of UTF-8 whose few other lines are code page 437 is
    // the sysop's own mixture; one mostly of such lines is worth a word.
    if (other_lines_ > 0 && utf8_lines_ <= other_lines_)
        find(first_other_line_, "not UTF-8: its bytes are shown as code page 437");
    if (!summary_.run_would_fail && summary_.taglines == 0) fail_at(0, "no taglines");
}

}  // namespace

TagFileSummary check_tag_file(TextReader& file, TaglineLayout layout, const TagFileCheckHooks& hooks) {
    Checker checker(layout, hooks);
    try {
        for (std::string_view block; !(block = file.next_block()).empty() && checker.scan(block);) {
        }
    } catch (const RunFailure& failure) {
        // A read that fails, in the run's words.
        checker.fail_at(0, failure.subject().empty() ? failure.what() : failure_text(failure, {}));
    }
    checker.finish();
    TagFileSummary summary = checker.summary();
    if (looks_like_utf16_without_bom(file.first_bytes()) != Utf16Look::not_utf16) {
        hooks.finding(0, kUnmarkedUtf16Words);
        summary.unmarked_utf16 = true;
    }
    return summary;
}

}  // namespace lumeko
