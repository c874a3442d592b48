// SPDX-License-Identifier: MIT
// Tag files and CONFIG.TAGs saved as UTF-16, as Windows editors save
// "Unicode": each one, in either byte order, reads, counts, fetches and
// draws exactly as the same text saved as UTF-8 does, through the reader,
// every counting kernel and whole runs; the decoder's blocks may cut a
// character anywhere; a path from such a CONFIG.TAG reaches the system as
// UTF-8, its letters whole; and a UTF-32 file is refused.

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "base/utf16.h"
#include "dos/line_rules.h"
#include "dos/line_scan.h"
#include "dos/tag_file_passes.h"
#include "dos/text_reader.h"
#include "support/bbs_directory.h"
#include "support/scratch.h"

namespace {

using namespace std::string_literals;
using lumeko::ByteOrderMark;
using lumeko::ScanKernel;
using lumeko::TextReader;
using lumeko::Utf16Decoder;
using lumeko::Utf16Look;
using lumeko::Utf16Order;
using lumeko_test::ScratchDir;

constexpr Utf16Order kOrders[] = {Utf16Order::little_endian, Utf16Order::big_endian};
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kReplacement = "\xEF\xBF\xBD";

const char* name_of(Utf16Order order) { return order == Utf16Order::little_endian ? "little-endian" : "big-endian"; }

// The code units as the file holds them, without a mark.
std::string units_in(const std::u16string& units, Utf16Order order) {
    std::string bytes;
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += order == Utf16Order::little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}
std::string mark_of(Utf16Order order) { return order == Utf16Order::little_endian ? "\xFF\xFE" : "\xFE\xFF"; }

// A file saved as UTF-16, and what it says as UTF-8.
struct Saved {
    const char* name;
    std::u16string units;
    std::string tail;  // raw bytes after the units (an odd last byte)
    std::string utf8;  // the same text saved as UTF-8, without its mark
};

std::string as_utf16(const Saved& saved, Utf16Order order) {
    return mark_of(order) + units_in(saved.units, order) + saved.tail;
}
// As an editor saves UTF-8: with its mark, so a U+FEFF that starts the
// text is text in both.
std::string as_utf8(const Saved& saved) { return kUtf8Mark + saved.utf8; }

// Many lines whose characters straddle every block boundary of the reader,
// pairs of surrogates among them.
Saved long_saved() {
    Saved saved{"many lines, pairs across the blocks", u"", "", ""};
    for (std::size_t i = 0; i < 30000; ++i) {
        saved.units += u"\u00E9\U0001F600 " + std::u16string(i % 7, u'x') + (i % 3 == 0 ? u"\r\n" : u"\n");
        saved.utf8 += "\xC3\xA9\xF0\x9F\x98\x80 " + std::string(i % 7, 'x') + (i % 3 == 0 ? "\r\n" : "\n");
    }
    return saved;
}

const std::vector<Saved> kSaved = {
    {"CR LF", u"Caf\u00E9 au lait\r\n\r\nzwei \u03A9\r\n", "", "Caf\xC3\xA9 au lait\r\n\r\nzwei \xCE\xA9\r\n"},
    {"LF", u"Caf\u00E9\nzwei\n\ndrei", "", "Caf\xC3\xA9\nzwei\n\ndrei"},
    {"CR", u"Caf\u00E9\rzwei\r", "", "Caf\xC3\xA9\rzwei\r"},
    {"a pair of surrogates", u"\U0001F600 grin\r\n", "", "\xF0\x9F\x98\x80 grin\r\n"},
    {"an odd last byte", u"one\r\ntwo", "x", "one\r\ntwo" + kReplacement},
    {"an odd byte after a line end", u"one\r\n", "x", "one\r\n" + kReplacement},
    {"a lone high surrogate",
     u"a\xD800"
     u"b\r\nc",
     "", "a" + kReplacement + "b\r\nc"},
    {"a lone high surrogate at the end", u"a\r\nb\xD83D", "", "a\r\nb" + kReplacement},
    {"a lone low surrogate",
     u"a\xDE00"
     u"b",
     "", "a" + kReplacement + "b"},
    {"U+FFFE, a mark the wrong way round",
     u"a\xFFFE"
     u"b",
     "", "a" + kReplacement + "b"},
    {"U+FEFF first is a character", u"\uFEFFa\r\nb", "",
     "\xEF\xBB\xBF"
     "a\r\nb"},
    {"the mark alone", u"", "", ""},
    {"Ctrl-Z ends the data",
     u"one\r\n\x1A"
     u"two\r\n",
     "", "one\r\n\x1Atwo\r\n"},
    {"NUL, dropped", u"a\0b\r\n"s, "", "a\0b\r\n"s},
    {"a line too long once it is UTF-8", std::u16string(lumeko::kLongestText / 2 + 1, u'\u00E9') + u"\r\n", "",
     [] {
         std::string line;
         for (std::size_t i = 0; i < lumeko::kLongestText / 2 + 1; ++i) line += "\xC3\xA9";
         return line + "\r\n";
     }()},
    long_saved(),
};

// What a reading gave: its texts, or its failure.
using Outcome = std::vector<std::string>;
template <typename Read>
Outcome outcome_of(Read read) {
    Outcome texts;
    try {
        read(texts);
    } catch (const lumeko::RunFailure& failure) {
        texts.push_back("failed: "s + failure.what());
    }
    return texts;
}

Outcome lines_of(const std::string& path) {
    TextReader file;
    return outcome_of([&](Outcome& lines) {
        file.open_for_reading(path);
        while (!file.at_end_of_file()) lines.push_back(file.read_line());
    });
}

Outcome fields_of(const std::string& path) {
    TextReader file;
    return outcome_of([&](Outcome& fields) {
        file.open_for_reading(path);
        while (const std::optional<std::string> field = file.read_field()) fields.push_back(*field);
    });
}

// The count, then the first, a middle and the last tagline, each fetched
// after a count of its own, as a run fetches once.
Outcome passes_of(const std::string& path) {
    TextReader file;
    return outcome_of([&](Outcome& taglines) {
        const auto count = [&](lumeko::TagFilePasses& passes) {
            file.open_for_reading(path);
            const std::uint64_t counted = passes.count_taglines(file);
            file.close_file();
            return counted;
        };
        lumeko::TagFilePasses first;
        const std::uint64_t taglines_in_file = count(first);
        taglines.push_back(std::to_string(taglines_in_file));
        if (taglines_in_file == 0) return;
        for (const std::uint64_t n : {std::uint64_t{1}, taglines_in_file / 2 + 1, taglines_in_file}) {
            lumeko::TagFilePasses passes;
            taglines.push_back(std::to_string(count(passes)));
            passes.open_again(file, path, {});
            taglines.push_back(passes.fetch_tagline(file, n));
            file.close_file();
        }
    });
}

std::string decode_in_blocks(const std::string& bytes, Utf16Order order, std::size_t block) {
    Utf16Decoder decoder(order);
    std::string utf8;
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        const std::string piece = bytes.substr(at, block);
        std::vector<char> out(Utf16Decoder::most_written(piece.size()));
        utf8.append(out.data(), decoder.decode(piece.data(), piece.size(), out.data()));
    }
    std::vector<char> out(Utf16Decoder::kMostFinished);
    return utf8.append(out.data(), decoder.finish(out.data()));
}

// Wherever a block ends, inside a unit or between two halves of a pair,
// the text comes out the same.
TEST(Utf16Decoder, BlocksCutAnywhere) {
    for (const Saved& saved : kSaved) {
        if (saved.units.size() > 1000) continue;  // the reader's cases
        for (const Utf16Order order : kOrders) {
            const std::string bytes = units_in(saved.units, order) + saved.tail;
            for (std::size_t block = 1; block <= bytes.size() + 1; ++block)
                ASSERT_EQ(decode_in_blocks(bytes, order, block), saved.utf8)
                    << saved.name << ", " << name_of(order) << ", blocks of " << block;
        }
    }
}

// A high surrogate cut off by an odd last byte: a mark for each.
TEST(Utf16Decoder, EachThingCutOffAtTheEndIsAMark) {
    const std::string bytes = units_in(u"a\xD83D", Utf16Order::little_endian) + "x";
    EXPECT_EQ(decode_in_blocks(bytes, Utf16Order::little_endian, 1), "a" + kReplacement + kReplacement);
}

TEST(Utf16Files, MarksTheFirstBytesMake) {
    struct Case {
        std::string first;
        ByteOrderMark mark;
        bool could_grow;
    };
    const std::vector<Case> cases = {
        {"", ByteOrderMark::none, true},
        {"\xFF", ByteOrderMark::none, true},
        {"\xFF\xFE", ByteOrderMark::utf16_little_endian, true},
        {"\xFF\xFE\x00"s, ByteOrderMark::utf16_little_endian, true},
        {"\xFF\xFE\x00\x00"s, ByteOrderMark::utf32, false},
        {"\xFF\xFE\x41\x00"s, ByteOrderMark::utf16_little_endian, false},
        {"\xFF\xFE\x00\x41"s, ByteOrderMark::utf16_little_endian, false},
        {"\xFE\xFF", ByteOrderMark::utf16_big_endian, false},
        {"\xFE\xFF\x00\x00"s, ByteOrderMark::utf16_big_endian, false},
        {"\xEF\xBB", ByteOrderMark::none, true},
        {"\xEF\xBB\xBF", ByteOrderMark::utf8, false},
        {"\xFE", ByteOrderMark::none, false},
        {"AB", ByteOrderMark::none, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lumeko::byte_order_mark_of(c.first), c.mark) << testing::PrintToString(c.first);
        if (c.first.size() < lumeko::kLongestByteOrderMark) {
            EXPECT_EQ(lumeko::could_grow_into_a_mark(c.first), c.could_grow) << testing::PrintToString(c.first);
        }
    }
}

TEST(Utf16Files, LooksLikeUtf16WithoutAMark) {
    const std::string latin = "Zone 1, net 234, node 5, and a long way to the next point of it all";
    struct Case {
        const char* name;
        std::string first;
        Utf16Look look;
    };
    std::string late_letter = units_in(std::u16string(latin.begin(), latin.end()), Utf16Order::little_endian);
    late_letter[lumeko::kUtf16LookBytes + 1] = 'y';  // past what is looked at
    std::string early_letter = late_letter;
    early_letter[lumeko::kUtf16LookBytes - 1] = 'y';  // the last odd offset looked at
    const std::vector<Case> cases = {
        {"little-endian Latin text", units_in(u"Hi, there\r\n", Utf16Order::little_endian), Utf16Look::little_endian},
        {"big-endian Latin text", units_in(u"Hi, there\r\n", Utf16Order::big_endian), Utf16Look::big_endian},
        {"4 bytes", units_in(u"Hi", Utf16Order::little_endian), Utf16Look::little_endian},
        {"3 bytes are too few", "H\0i"s, Utf16Look::not_utf16},
        {"a letter past the first 64 bytes", late_letter, Utf16Look::little_endian},
        {"a letter at the 64th byte", early_letter, Utf16Look::not_utf16},
        {"UTF-8 text", latin, Utf16Look::not_utf16},
        {"a letter outside Latin-1 among them", units_in(u"Hi \u0141\u00F3d\u017A", Utf16Order::little_endian),
         Utf16Look::not_utf16},
        {"with its mark", mark_of(Utf16Order::little_endian) + units_in(u"Hi", Utf16Order::little_endian),
         Utf16Look::not_utf16},
    };
    for (const Case& c : cases) EXPECT_EQ(lumeko::looks_like_utf16_without_bom(c.first), c.look) << c.name;
}

// Read line by line, field by field, and counted and fetched by the tag
// file's passes, a UTF-16 file gives what the UTF-8 one gives.
TEST(Utf16Files, ReadAsTheSameTextSavedAsUtf8) {
    ScratchDir dir;
    for (const Saved& saved : kSaved) {
        dir.write("UTF8.TXT", as_utf8(saved));
        const Outcome lines = lines_of(dir.at("UTF8.TXT")), fields = fields_of(dir.at("UTF8.TXT"));
        const Outcome passes = passes_of(dir.at("UTF8.TXT"));
        for (const Utf16Order order : kOrders) {
            dir.write("UTF16.TXT", as_utf16(saved, order));
            EXPECT_EQ(lines_of(dir.at("UTF16.TXT")), lines) << saved.name << ", " << name_of(order);
            EXPECT_EQ(fields_of(dir.at("UTF16.TXT")), fields) << saved.name << ", " << name_of(order);
            EXPECT_EQ(passes_of(dir.at("UTF16.TXT")), passes) << saved.name << ", " << name_of(order);
        }
    }
}

// The same bytes of UTF-8 reach each kernel however the decoder's blocks
// fall, so each counts what it counts for the UTF-8 file.
class Utf16Counting : public testing::TestWithParam<ScanKernel> {};

TEST_P(Utf16Counting, CountsAsTheUtf8File) {
    lumeko::LineEndTable table;
    for (const Saved& saved : kSaved) {
        const auto count = [&](const std::vector<std::string>& blocks) {
            lumeko::LineCounter counter(table, GetParam());
            try {
                for (const std::string& block : blocks)
                    if (!counter.scan(block.data(), block.size())) break;
            } catch (const lumeko::RunFailure& failure) {
                return "failed: "s + failure.what();
            }
            return std::to_string(counter.taglines());
        };
        const std::string expected = count({saved.utf8});
        for (const Utf16Order order : kOrders) {
            const std::string bytes = units_in(saved.units, order) + saved.tail;
            for (const std::size_t size : {std::size_t{4093}, std::size_t{65536}}) {
                Utf16Decoder decoder(order);
                std::vector<std::string> blocks;
                for (std::size_t at = 0; at < bytes.size(); at += size) {
                    std::string out(Utf16Decoder::most_written(size), '\0');
                    out.resize(decoder.decode(bytes.data() + at, std::min(size, bytes.size() - at), out.data()));
                    blocks.push_back(out);
                }
                std::string last(Utf16Decoder::kMostFinished, '\0');
                last.resize(decoder.finish(last.data()));
                blocks.push_back(last);
                EXPECT_EQ(count(blocks), expected) << saved.name << ", " << name_of(order) << ", blocks of " << size;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, Utf16Counting, testing::ValuesIn(lumeko::available_scan_kernels()),
                         [](const testing::TestParamInfo<ScanKernel>& kernel) {
                             return std::string(lumeko::kernel_name(kernel.param));
                         });

struct WholeRun {
    lumeko_test::RunResult result;
    lumeko_test::EachDisplay<std::string> files;
    std::string tag_file;  // as the run left it
};

WholeRun run_on(const std::string& config, const std::string& tag_file) {
    ScratchDir dir;
    lumeko_test::write_bbs_directory(dir, {}, config);
    dir.write(lumeko_test::kTagFile, tag_file);
    WholeRun run{lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile}), {}, {}};
    for (std::size_t i = 0; i < run.files.size(); ++i)
        if (dir.exists(lumeko_test::kDisplayNames[i])) run.files[i] = dir.read(lumeko_test::kDisplayNames[i]);
    run.tag_file = dir.read(lumeko_test::kTagFile);
    return run;
}

void expect_same_run(const WholeRun& utf16, const WholeRun& utf8, const std::string& name) {
    EXPECT_EQ(utf16.result.status, utf8.result.status) << name;
    EXPECT_EQ(utf16.result.out, utf8.result.out) << name;
    EXPECT_EQ(utf16.result.err, utf8.result.err) << name;
    for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
        EXPECT_EQ(utf16.files[i], utf8.files[i]) << name << ": " << lumeko_test::kDisplayNames[i];
}

// One tagline each (empty lines around it), so both runs draw it: the
// console and the display files, byte for byte.
TEST(Utf16Files, TagFilesDrawnAsTheSameTextSavedAsUtf8) {
    const std::vector<Saved> cases = {
        {"CR LF", u"\r\nCaf\u00E9 \U0001F600 au lait\r\n\r\n", "", "\r\nCaf\xC3\xA9 \xF0\x9F\x98\x80 au lait\r\n\r\n"},
        {"LF", u"\nCaf\u00E9\n", "", "\nCaf\xC3\xA9\n"},
        {"CR", u"\rCaf\u00E9\r", "", "\rCaf\xC3\xA9\r"},
        {"an odd last byte", u"Caf\u00E9", "x", "Caf\xC3\xA9" + kReplacement},
        {"a lone surrogate", u"Caf\xD800\u00E9\r\n", "", "Caf" + kReplacement + "\xC3\xA9\r\n"},
        {"the mark alone", u"", "", ""},
    };
    for (const Saved& saved : cases) {
        const WholeRun utf8 = run_on(lumeko_test::kConfigTag, as_utf8(saved));
        for (const Utf16Order order : kOrders)
            expect_same_run(run_on(lumeko_test::kConfigTag, as_utf16(saved, order)), utf8,
                            saved.name + ", "s + name_of(order));
    }
}

std::u16string units_of_ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(Utf16Files, ConfigTagsReadAsTheSameTextSavedAsUtf8) {
    const std::vector<std::string> configs = {
        lumeko_test::config_in("", "\r\n"),
        lumeko_test::config_in("", "\r"),
        "TAGLINE.ASC,\"TAGLINE.ANS\"\r\n  TAGLINE.RIP  \r\n",
        // One field of all three lines, as LF-only lines of a DOS file are.
        lumeko_test::config_in("", "\n"),
    };
    for (const std::string& config : configs) {
        const Saved saved{"", units_of_ascii(config), "", config};
        const WholeRun utf8 = run_on(as_utf8(saved), "Zone 1\r\n");
        for (const Utf16Order order : kOrders)
            expect_same_run(run_on(as_utf16(saved, order), "Zone 1\r\n"), utf8,
                            testing::PrintToString(config) + ", " + name_of(order));
    }
}

// A path from a UTF-16 CONFIG.TAG reaches the system as the UTF-8 it reads
// as (on Windows as the UTF-16 it was), letters outside the OEM code page
// included, in a directory's name too: the files have the names the sysop
// typed.
TEST(Utf16Files, ConfigTagPathsKeepTheirLetters) {
    namespace fs = std::filesystem;
    const std::string picture = "Tagline-\xC3\x98.asc", folder = "Bilder-\xC5\x82";  // Ø, ł
    const lumeko_test::CompleteRun plain = lumeko_test::complete_run("Zone 1\r\n");
    for (const Utf16Order order : kOrders) {
        ScratchDir dir;
        const fs::path top(dir.path());
        fs::create_directory(top / fs::u8path(folder));
        const std::u16string config = u"Tagline-\u00D8.asc\r\nBilder-\u0142\\TAGLINE.ANS\r\nTAGLINE.RIP\r\n";
        lumeko_test::write_bbs_directory(dir, {}, mark_of(order) + units_in(config, order));
        dir.write(lumeko_test::kTagFile, "Zone 1\r\n");
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, {lumeko_test::kTagFile});
        EXPECT_EQ(result.status, 0) << name_of(order) << ": " << result.err;
        const auto read = [&](const fs::path& path) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            return bytes.str();
        };
        EXPECT_EQ(read(top / fs::u8path(picture)), plain.files[lumeko::ascii_display]) << name_of(order);
        EXPECT_EQ(read(top / fs::u8path(folder) / "TAGLINE.ANS"), plain.files[lumeko::ansi_display]) << name_of(order);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(top)) names.push_back(entry.path().filename().u8string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{folder, "CONFIG.TAG", "TAGLINE.RIP", "TAGS.TXT", picture}))
            << name_of(order);
    }
}

TEST(Utf16Files, Utf32IsRefused) {
    const std::string utf32 = "\xFF\xFE\x00\x00Z\x00\x00\x00\r\x00\x00\x00\n\x00\x00\x00"s;
    struct Case {
        const char* name;
        std::string config, tag_file, err;
    };
    const std::vector<Case> cases = {
        {"the tag file", lumeko_test::kConfigTag, utf32, "lumeko: TAGS.TXT: a UTF-32 file: save it as UTF-8"},
        {"CONFIG.TAG", utf32, "Zone 1\r\n", "lumeko: CONFIG.TAG: a UTF-32 file: save it as UTF-8"},
        {"the mark alone", lumeko_test::kConfigTag, utf32.substr(0, 4),
         "lumeko: TAGS.TXT: a UTF-32 file: save it as UTF-8"},
    };
    for (const Case& c : cases) {
        const WholeRun run = run_on(c.config, c.tag_file);
        EXPECT_EQ(run.result.status, 1) << c.name;
        EXPECT_EQ(run.result.err, c.err + lumeko_test::kErrorLineEnd) << c.name;
        EXPECT_NE(run.result.out.find(lumeko_test::kErrorLines), std::string::npos) << c.name;
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i) EXPECT_EQ(run.files[i], "") << c.name;
    }
}

// Named as a display path, a UTF-16 tag file is still the tag file, though
// the fetch reads its copy.
TEST(Utf16Files, ADisplayPathNamingTheTagFileIsRefused) {
    const Saved saved{"", u"Zone 1\r\n", "", "Zone 1\r\n"};
    const std::string tag_file = as_utf16(saved, Utf16Order::little_endian);
    const WholeRun run = run_on(lumeko_test::config_with(lumeko::ascii_display, lumeko_test::kTagFile), tag_file);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, "lumeko: TAGS.TXT: the same file as the tag file" + lumeko_test::kErrorLineEnd);
    EXPECT_EQ(run.tag_file, tag_file);
}

#ifndef _WIN32
// From a pipe: the count copies the UTF-8 it reads, and the fetch finds the
// last tagline in the copy, past every line end it noted.
TEST(Utf16Files, FromAPipeAsFromAFile) {
    // A count that stops at a line too long leaves the writer to a pipe
    // nobody reads.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    ScratchDir dir;
    for (const Saved& saved : kSaved) {
        dir.write("UTF8.TXT", as_utf8(saved));
        Outcome expected = passes_of(dir.at("UTF8.TXT"));
        if (expected.size() > 2) expected.erase(expected.begin() + 1, expected.end() - 1);
        for (const Utf16Order order : kOrders) {
            int fds[2] = {-1, -1};
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
            std::thread writer([bytes = as_utf16(saved, order), in = fds[1]] {
                for (std::size_t done = 0; done < bytes.size();) {
                    const ssize_t put = write(in, bytes.data() + done, bytes.size() - done);
                    if (put <= 0) break;  // the reader stopped at a line too long
                    done += static_cast<std::size_t>(put);
                }
                close(in);
            });
            const std::string path = "/dev/fd/" + std::to_string(fds[0]);
            TextReader file;
            lumeko::TagFilePasses passes;
            const Outcome piped = outcome_of([&](Outcome& taglines) {
                file.open_for_reading(path);
                const std::uint64_t count = passes.count_taglines(file);
                file.close_file();
                taglines.push_back(std::to_string(count));
                if (count == 0) return;
                passes.open_again(file, path, {});
                taglines.push_back(passes.fetch_tagline(file, count));
                file.close_file();
            });
            close(fds[0]);
            writer.join();
            EXPECT_EQ(piped, expected) << saved.name << ", " << name_of(order);
        }
    }
    sigaction(SIGPIPE, &before, nullptr);
}
#endif

}  // namespace
