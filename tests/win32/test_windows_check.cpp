// SPDX-License-Identifier: MIT
// `lumeko --check` on Windows, from the built lumeko.exe: the findings and
// the summary line as Windows names the display paths, the exit status, and
// a BBS directory left exactly as it was, names, sizes, attributes and time
// stamps alike.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

using lumeko_test::ScratchDir;

// Every entry at and below a directory, with what a write, a made and
// removed temporary or an attribute change would alter (not the time it
// was last read: reading is what the check does).
std::vector<std::string> snapshot(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    // A path that can't be read gets an entry saying so instead of stopping the snapshot, so a
    // file that disappears shows up as a difference between the two lists.
    const auto add = [&entries](const fs::path& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            entries.push_back(path.string() + ": gone");
            return;
        }
        // The two 32-bit halves are joined so that the smallest step of the clock counts. The high
        // half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
        const auto stamp = [](const FILETIME& t) {
            return std::to_string((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
        };
        // Only the low half of the size is noted, which tells sizes apart as long as the files
        // stay below 4 GiB.
        entries.push_back(path.string() + " " + std::to_string(data.dwFileAttributes) + " " +
                          std::to_string(data.nFileSizeLow) + " " + stamp(data.ftCreationTime) + " " +
                          stamp(data.ftLastWriteTime));
    };
    // The iterator below yields only what lies under the root, so the root is added by itself. Its
    // own write time can give away a temporary that was made and removed again.
    add(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) add(entry.path());
    // Directory iteration promises no order, and the two snapshots are compared element by
    // element.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A file of the source tree, by its name under Wine's drive Z:.
std::string source_file(const std::string& name) {
    std::string path = std::string("Z:") + LUMEKO_SOURCE_DIR + "/" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return lumeko_test::read_file(path);
}

const std::string kConfig = "TAGLINE.ASC\r\nTAGLINE.ANS\r\nTAGLINE.RIP\r\n";

std::string words(int count, const std::string& word) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + word;
    return text;
}

// "@D@" for the BBS directory as the run names it.
std::string plans(const std::string& asc, const std::string& ans = "create a new file",
                  const std::string& ans_path = "TAGLINE.ANS (@D@\\TAGLINE.ANS)") {
    // The text starts with "; " because it continues the summary line right after its counts, and
    // it ends that line.
    return "; first display path TAGLINE.ASC (@D@\\TAGLINE.ASC): " + asc + "; second display path " + ans_path + ": " +
           ans + "; third display path TAGLINE.RIP (@D@\\TAGLINE.RIP): create a new file\n";
}
// The default of `ans` and the third path in plans() spell out the same words, so a change of
// wording has to be made there too.
const std::string kNew = "create a new file";
const std::string kReadOnly = "Access denied (it is read-only: attrib -r \"@D@\\TAGLINE.ANS\")";

// `text`, ASCII, as Notepad saves it as "Unicode": UTF-16 little-endian
// after its byte-order mark.
std::string utf16_marked(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    // The braces make a string of two characters, low byte first: 'O' becomes 4F 00. With
    // parentheses, the character would be taken as a repeat count.
    for (const char c : text) bytes += std::string{c, '\0'};
    return bytes;
}

TEST(WindowsCheck, TellsWhatARunWouldDoAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> set_up;
        std::vector<std::string> args;
        std::string bbs;  // the BBS directory below the scratch one; "" for itself
        std::string out;  // "@D@" for the BBS directory
        int status;
    };
    // The phrase has 23 bytes, so 14 of them with 13 blanks make 335. The expected cut after byte
    // 215 falls at the end of the ninth phrase: 9 * 23 + 8.
    const std::string cut_line = words(14, "the mail carrier were a");
    // Among these cases, status 1 goes with a run that would be refused and 3 with taglines cut or
    // shown as "?". Wrapping, skipped empty lines and tabs are reported but still give 0.
    const std::vector<Case> cases = {
        {"the shipped example",
         [](const ScratchDir& dir) {
             // The expected 110 taglines are counted from the shipped example, so adding or
             // removing one there changes this case.
             dir.write("CONFIG.TAG", source_file("examples/CONFIG.TAG"));
             dir.write("lumeko.def", source_file("examples/lumeko.def"));
         },
         {"--check"},
         "",
         "lumeko.def: 110 taglines, 0 empty lines skipped, 0 wrapped, 0 cut, 0 with a \"?\"" + plans(kNew),
         0},
        {"wrapped, cut and shown as \"?\"",
         [&](const ScratchDir& dir) {
             dir.write("CONFIG.TAG", kConfig);
             // The first line is 20 words of 4 bytes with 19 blanks between them, hence the 99
             // bytes reported.
             dir.write("tags.def", words(20, "word") + "\r\n" + cut_line + "\r\nsmile \xF0\x9F\x98\x80\r\n");
         },
         {"--check", "tags.def"},
         "",
         "tags.def:1: 99 bytes: wrapped into 2 rows\n"
         "tags.def:2: 335 bytes: cut after byte 215: the third row ends \"e a the mail carrier were a...\"\n"
         "tags.def:3: shown as \"?\": U+1F600\n"
         "tags.def: 3 taglines, 0 empty lines skipped, 1 wrapped, 1 cut, 1 with a \"?\"" +
             plans(kNew),
         3},
        {"a read-only display file",
         [](const ScratchDir& dir) {
             dir.write("CONFIG.TAG", kConfig);
             dir.write("lumeko.def", "One tagline\r\n");
             dir.write("TAGLINE.ANS", "old picture");
             // The attribute comes last, because the file must exist and be written first. A
             // failed ASSERT leaves only this lambda; the loop below still runs the check.
             ASSERT_TRUE(SetFileAttributesA(dir.at("TAGLINE.ANS").c_str(), FILE_ATTRIBUTE_READONLY));
         },
         {"--check"},
         "",
         "CONFIG.TAG:2: TAGLINE.ANS: " + kReadOnly + "\n" +
             "lumeko.def: 1 tagline, 0 empty lines skipped, 0 wrapped, 0 cut, 0 with a \"?\"" +
             plans(kNew, "refuse: TAGLINE.ANS: " + kReadOnly),
         1},
        {"NUL as a display path",
         [](const ScratchDir& dir) {
             dir.write("CONFIG.TAG", "TAGLINE.ASC\r\nNUL\r\nTAGLINE.RIP\r\n");
             dir.write("lumeko.def", "One tagline\r\n");
         },
         {"--check"},
         "",
         "lumeko.def: 1 tagline, 0 empty lines skipped, 0 wrapped, 0 cut, 0 with a \"?\"" +
             plans(kNew, "write a device in place", "NUL (@D@\\NUL)"),
         0},
        {"no CONFIG.TAG",
         [](const ScratchDir& dir) { dir.write("lumeko.def", "One tagline\r\n"); },
         {"--check"},
         "",
         "CONFIG.TAG: File not found (looked in @D@)\n"
         "lumeko.def: 1 tagline, 0 empty lines skipped, 0 wrapped, 0 cut, 0 with a \"?\"\n",
         1},
        {"a UTF-16 tag file with its mark",
         [&](const ScratchDir& dir) {
             dir.write("CONFIG.TAG", kConfig);
             // The wrapped line takes 198 bytes in this file but is reported as 99, the same as in
             // the 8-bit case above. The empty line is skipped yet keeps its number, so the next
             // findings are at 3 and 4.
             dir.write("lumeko.def", utf16_marked("One\r\n\r\n" + words(20, "word") + "\r\nTwo\tthree\r\n"));
         },
         {"--check"},
         "",
         "lumeko.def:2: empty: skipped\n"
         "lumeko.def:3: 99 bytes: wrapped into 2 rows\n"
         "lumeko.def:4: tab shown as a space\n"
         "lumeko.def: 3 taglines, 1 empty line skipped, 1 wrapped, 0 cut, 0 with a \"?\"" +
             plans(kNew),
         0},
        {"-C to a directory with spaces",
         [](const ScratchDir& dir) {
             dir.make_dir("dir with spaces");
             dir.write("dir with spaces/CONFIG.TAG", kConfig);
             dir.write("dir with spaces/lumeko.def", "One tagline\r\n");
             // Only this display file exists beforehand, so the first path's plan is a replacement
             // while the other two are still created.
             dir.write("dir with spaces/TAGLINE.ASC", "old picture");
         },
         {"-C", "dir with spaces", "--check"},
         "\\dir with spaces",
         "lumeko.def: 1 tagline, 0 empty lines skipped, 0 wrapped, 0 cut, 0 with a \"?\"" +
             plans("replace a file, keeping owner and bits"),
         0},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        c.set_up(dir);
        // Taken after the set-up and before the run, so that only what the run does can make the
        // two snapshots differ.
        const std::vector<std::string> before = snapshot(dir.path());
        const lumeko_test::RunResult result = lumeko_test::run_lumeko(dir, c.args);
        std::string out = c.out;
        const std::string bbs = dir.path() + c.bbs;
        // Repeats until no mark is left, since one expected text names the directory several
        // times. It ends because the path put in doesn't itself contain the mark.
        for (std::size_t at; (at = out.find("@D@")) != std::string::npos;) out.replace(at, 3, bbs);
        EXPECT_EQ(result.out, out) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(snapshot(dir.path()), before) << c.name << ": the check changed the directory";
    }
}

}  // namespace
