// SPDX-License-Identifier: MIT
// Writing a display file where POSIX decides: the permission bits kept, a
// full disk made by a file-size limit, and a device written in place.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/text_file.h"
#include "support/scratch.h"

using lumeko::RunFailure;
using lumeko::TextFile;
using lumeko_test::ScratchDir;

namespace {

void write_file_through(const std::string& path, const std::vector<std::string>& lines) {
    TextFile file;
    file.open_for_writing(path);
    for (const auto& line : lines) file.write_line(line);
    file.close_file();
}

TEST(TextFileWriting, ReplacesWholeKeepingPermissionsAndLetterCase) {
    ScratchDir dir;
    dir.write("tagline.asc", std::string(5000, 'o'));
    chmod(dir.at("tagline.asc").c_str(), 0640);
    write_file_through(dir.at("TAGLINE.ASC"), {"new"});
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"tagline.asc"}));
    EXPECT_EQ(dir.read("tagline.asc"), "new\r\n");
    struct stat st;
    ASSERT_EQ(stat(dir.at("tagline.asc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    mode_t old_mask = umask(022);
    write_file_through(dir.at("FRESH.ANS"), {"a"});
    umask(old_mask);
    ASSERT_EQ(stat(dir.at("FRESH.ANS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file gets the usual bits";
}

// A file-size limit makes a write fail as a full disk does. It has to be
// set in a child process, which reports back through its exit status.
TEST(TextFileWriting, FullDiskLeavesTheOldFile) {
    ScratchDir dir;
    dir.write("T.ASC", "old");
    for (std::size_t size : {std::size_t{150}, std::size_t{200000}}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            try {
                write_file_through(dir.at("T.ASC"), {std::string(size, 'n')});
            } catch (const RunFailure&) {
                _exit(7);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7) << "the failing write is a failure, size " << size;
        EXPECT_EQ(dir.read("T.ASC"), "old");
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{"T.ASC"}));
    }
}

TEST(TextFileWriting, DeviceIsWrittenInPlace) {
    write_file_through("/dev/null", {"nothing to see"});
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null must stay a device";
}

}  // namespace
