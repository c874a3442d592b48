// SPDX-License-Identifier: MIT
// A tag file changed between the count and the fetch, as a sysop's editor
// or a nightly job changes it: the fetch's shortcut through remembered line
// ends is refused and the line read from the top. Putting the modification
// time back takes POSIX.

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/tag_file_passes.h"
#include "dos/text_reader.h"
#include "support/scratch.h"
#include "support/tag_file_reading.h"

namespace {

using lumeko::TagFilePasses;
using lumeko::TextReader;
using lumeko_test::count_taglines_of;
using lumeko_test::read_all_lines;
using lumeko_test::ScratchDir;

TEST(TagFilePasses, FileChangedSinceTheCountIsReadFromTheTop) {
    auto numbered = [](const char* word, int lines) {
        std::string bytes;
        for (int n = 1; n <= lines; ++n) bytes += word + std::to_string(n) + "\r\n";
        return bytes;
    };
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> change;
        bool same_file;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](const ScratchDir&) {}, true},
        {"edited in place, same size, modification time put back",
         [&](const ScratchDir& dir) {
             struct stat before;
             ASSERT_EQ(stat(dir.at("TAGS.TXT").c_str(), &before), 0);
             std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the change time must move on
             std::string edited = numbered("tag", 20'000);
             edited.replace(0, 4, "zz\r\n");  // one line more, the same size
             dir.write("TAGS.TXT", edited);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, dir.at("TAGS.TXT").c_str(), times, 0), 0);
         },
         false},
        {"replaced by another file",
         [&](const ScratchDir& dir) {
             dir.write("NEW.TXT", numbered("new", 20'000));
             ASSERT_EQ(rename(dir.at("NEW.TXT").c_str(), dir.at("TAGS.TXT").c_str()), 0);
         },
         false},
        {"grown by a line at the top",
         [&](const ScratchDir& dir) { dir.write("TAGS.TXT", "first\r\n" + numbered("tag", 20'000)); }, false},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.write("TAGS.TXT", numbered("tag", 20'000));
        const std::string path = dir.at("TAGS.TXT");
        TextReader file;
        TagFilePasses passes;
        ASSERT_EQ(count_taglines_of(passes, file, path), 20'000u);
        c.change(dir);
        const std::vector<std::string> now = read_all_lines(file, path);

        file.open_for_reading(path);
        const std::uint64_t skipped = passes.skip_counted_taglines(file, 15'000 - 1);
        std::string text;
        for (std::uint64_t line = skipped; line < 15'000; ++line) text = file.read_line();
        file.close_file();
        EXPECT_EQ(skipped > 0, c.same_file) << c.name;
        EXPECT_EQ(text, now[15'000 - 1]) << c.name;
    }
}

}  // namespace
