// SPDX-License-Identifier: MIT
// Writing a display file where POSIX decides: the permission bits kept, a
// full disk made by a file-size limit, and a device written in place.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/display_set.h"
#include "support/scratch.h"

using lumeko::DisplaySet;
using lumeko::RunFailure;
using lumeko_test::ScratchDir;

namespace {

void write_file_through(const std::string& path, const std::vector<std::string>& lines) {
    DisplaySet file;
    file.open_for_writing(path);
    for (const auto& line : lines) file.write_line(line);
    file.close_file();
}

TEST(DisplaySetWriting, ReplacesWholeKeepingPermissionsAndLetterCase) {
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
    umask(077);  // as some schedulers start a job
    write_file_through(dir.at("TAGLINE.ASC"), {"newer"});
    umask(old_mask);
    ASSERT_EQ(stat(dir.at("FRESH.ANS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file gets the usual bits";
    ASSERT_EQ(stat(dir.at("tagline.asc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's bits, whatever the umask takes from a new one";
}

// A file-size limit makes a write fail as a full disk does. It has to be
// set in a child process, which reports back through its exit status.
TEST(DisplaySetWriting, FullDiskLeavesTheOldFile) {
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

// A device (a serial line or a node's terminal given as a display path)
// is written in place: the bytes reach it as written, and it stays a
// device.
TEST(DisplaySetWriting, DeviceIsWrittenInPlace) {
    write_file_through("/dev/null", {"nothing to see"});
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null must stay a device";

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_path = ptsname(master);
    // Held open and raw, so the line discipline passes the bytes as they are.
    const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    const std::string picture = std::string("\x1b[2J\xc9\xcd\xbb") + std::string(3000, 'x');
    write_file_through(slave_path, {picture, "second line"});
    const std::string expected = picture + "\r\nsecond line\r\n";
    std::string arrived;
    const auto deadline = std::chrono::steady_clock::now() + lumeko_test::kGenerousWait;
    while (arrived.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        arrived.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(arrived, expected);
    ASSERT_EQ(stat(slave_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << slave_path << " must stay a device";
    close(slave);
    close(master);
}

}  // namespace
