// SPDX-License-Identifier: MIT
// Tag files that can be read only once, through the built program: a pipe
// named as /dev/stdin, /dev/fd/0 or /proc/self/fd/0, a FIFO, a shell's
// <(...), and a character device. Each is copied into a temporary file as
// it is counted, so the fetch pass finds the very lines that came through;
// the copy stops at a Ctrl-Z, fails at the line limit, needs no memory for
// the size of what comes through, and a temporary directory that cannot
// take it is the error trap with its reason.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bbs_directory.h"
#include "support/scratch.h"
#include "support/tag_file_reading.h"

namespace {

using namespace std::string_literals;
using lumeko_test::ScratchDir;

// How the bytes reach the run.
enum class Feed { standard_input, fifo, none };

struct FedRun {
    lumeko_test::RunResult result;
    long peak_kib = -1;  // while it waited for more, all the bytes sent
};

struct FedOptions {
    Feed feed = Feed::standard_input;
    std::string fifo;    // with Feed::fifo: its path
    std::string tmpdir;  // TMPDIR for the run
    long long file_size_limit = -1;
    bool measure = false;              // peak_kib, once the run waits for more
    std::vector<std::string> command;  // what runs instead of the program itself, if given
};

// Writes all of `bytes`, `times` over; false once the reader has gone (a
// Ctrl-Z or a line too long ends the copy, and the run stops reading).
bool send(int fd, const std::string& bytes, std::size_t times = 1) {
    for (std::size_t i = 0; i < times; ++i) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += static_cast<std::size_t>(put);
        }
    }
    return true;
}

// Runs the built program in `dir` with `args`, its standard output and
// error into files of `logs`, and `feed` writing what it reads.
FedRun run_fed(const ScratchDir& dir, const ScratchDir& logs, const std::vector<std::string>& args,
               const FedOptions& options, const std::function<void(int fd)>& feed) {
    std::vector<std::string> words = options.command.empty() ? lumeko_test::program_command(args) : options.command;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (options.feed == Feed::standard_input && pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    const std::string out = logs.at("out"), err = logs.at("err");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        const int in = options.feed == Feed::standard_input ? fds[0] : open("/dev/null", O_RDONLY);
        const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || to < 0 || to_err < 0 || dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(to_err, 2) < 0) _exit(127);
        if (!options.tmpdir.empty()) setenv("TMPDIR", options.tmpdir.c_str(), 1);
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_DFL);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    FedRun run;
    // A run that stops reading early must not end the test with SIGPIPE.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    int fd = -1;
    if (options.feed == Feed::standard_input) {
        close(fds[0]);
        fd = fds[1];
    } else if (options.feed == Feed::fifo) {
        fd = open(options.fifo.c_str(), O_WRONLY | O_CLOEXEC);  // until the run opens it
    }
    if (fd >= 0) {
        feed(fd);
        if (options.measure) {
            // Everything has gone in: once the run waits for more, its
            // peak is what the whole of it cost.
            // Any descriptor: the tag file is opened anew through /dev/stdin.
            EXPECT_TRUE(lumeko_test::wait_until_blocked(pid, SYS_read)) << "the run never waited for more";
            run.peak_kib = lumeko_test::peak_memory_kib(pid);
        }
        close(fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    sigaction(SIGPIPE, &before, nullptr);
    run.result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.result.out = logs.read("out");
    run.result.err = logs.read("err");
    return run;
}

const std::string kPiped = "\xEF\xBB\xBFone\r\ntwo\nthree\r";
const std::vector<std::string> kPipedLines = {"one", "two", "three"};

// Each way a sysop may hand over a pipe: the run draws one of its lines,
// writes the display files a DOS file of that line gives, and leaves
// nothing in the temporary directory.
TEST(ReadOnceTagFiles, EachKindDrawsALineOfWhatCameThrough) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Feed feed;
    };
    // bash's process substitution: the run sees /dev/fd/63 or the like.
    std::vector<std::string> substitution = {"/bin/bash", "-c",
                                             "exec \"$@\" <(printf '\\357\\273\\277one\\r\\ntwo\\nthree\\r')", "bash"};
    for (const std::string& word : lumeko_test::program_command({})) substitution.push_back(word);
    const std::vector<Case> cases = {
        {"/dev/stdin on a pipe", {}, Feed::standard_input},
        {"/dev/fd/0 on a pipe", {"/dev/fd/0"}, Feed::standard_input},
        {"/proc/self/fd/0 on a pipe", {"/proc/self/fd/0"}, Feed::standard_input},
        {"a FIFO", {"TAGS.FIFO"}, Feed::fifo},
        {"<(...)", substitution, Feed::none},
    };
    for (const Case& c : cases) {
        ScratchDir dir, logs, tmp;
        lumeko_test::write_bbs_directory(dir);
        FedOptions options;
        options.feed = c.feed;
        options.tmpdir = tmp.path();
        if (c.feed == Feed::fifo) {
            options.fifo = dir.at("TAGS.FIFO");
            ASSERT_EQ(mkfifo(options.fifo.c_str(), 0600), 0);
        }
        if (c.feed == Feed::none) options.command = c.args;
        const std::vector<std::string> args = c.args.empty() ? std::vector<std::string>{"/dev/stdin"} : c.args;
        const FedRun run = run_fed(dir, logs, args, options, [](int fd) { send(fd, kPiped); });
        EXPECT_EQ(run.result.status, 0) << c.name << ": " << run.result.err;
        EXPECT_EQ(run.result.err, "") << c.name;
        const lumeko_test::ShownChoice shown = lumeko_test::choice_shown(run.result.out);
        EXPECT_EQ(shown.count, "3") << c.name;
        ASSERT_NE(std::find(kPipedLines.begin(), kPipedLines.end(), shown.tagline), kPipedLines.end())
            << c.name << ": " << shown.tagline;
        const lumeko_test::CompleteRun dos = lumeko_test::complete_run(shown.tagline + "\r\n");
        for (std::size_t i = 0; i < lumeko::kDisplayFileCount; ++i)
            EXPECT_EQ(dir.read(lumeko_test::kDisplayNames[i]), dos.files[i]) << c.name << ": " << i;
        EXPECT_EQ(tmp.listing(), std::vector<std::string>{}) << c.name;
    }
}

// The copy holds the mark too: the line ends were noted at offsets past it.
TEST(ReadOnceTagFiles, AMarkBeforeAShortLineThroughAPipe) {
    lumeko::TextReader file;
    for (const lumeko_test::MarkedTagFile& c : lumeko_test::marked_files_with_short_lines()) {
        for (std::size_t n = 1; n <= c.taglines.size(); ++n) {
            int fds[2] = {-1, -1};
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
            ASSERT_TRUE(send(fds[1], c.bytes));
            close(fds[1]);
            const std::string path = "/dev/fd/" + std::to_string(fds[0]);
            lumeko::TagFilePasses passes;
            file.open_for_reading(path);
            EXPECT_EQ(passes.count_taglines(file), c.taglines.size()) << c.name;
            file.close_file();
            close(fds[0]);
            passes.open_again(file, path, {});
            EXPECT_EQ(passes.fetch_tagline(file, n), c.taglines[n - 1]) << c.name << ", tagline " << n;
            file.close_file();
        }
    }
}

// The copy ends where the counting does: at a Ctrl-Z, whatever the writer
// still has, or at the line limit, so /dev/zero ends the run at 32 KiB
// instead of filling the temporary directory.
TEST(ReadOnceTagFiles, CopyEndsAtCtrlZOrAtTheLineLimit) {
    ScratchDir tmp;
    {
        ScratchDir dir, logs;
        lumeko_test::write_bbs_directory(dir);
        FedOptions options;
        options.tmpdir = tmp.path();
        const FedRun run = run_fed(dir, logs, {"/dev/stdin"}, options, [](int fd) {
            if (send(fd,
                     "a\nb\n\x1a"
                     "c\n"))
                send(fd, std::string(1 << 20, 'x'), 64);
        });
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(lumeko_test::choice_shown(run.result.out).count, "2");
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Feed feed;
        std::function<void(int fd)> feed_with;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", {"/dev/zero"}, Feed::none, nullptr, "lumeko: /dev/zero: line 1 is 32767 bytes or longer\n"},
        {"a pipe of one endless line",
         {"/dev/stdin"},
         Feed::standard_input,
         [](int fd) { send(fd, "first\n"s + std::string(1 << 20, 'y'), 64); },
         "lumeko: /dev/stdin: line 2 is 32767 bytes or longer\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir, logs;
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old"));
        FedOptions options;
        options.feed = c.feed;
        options.tmpdir = tmp.path();
        const FedRun run = run_fed(dir, logs, c.args, options, c.feed_with);
        EXPECT_EQ(run.result.status, 1) << c.name;
        EXPECT_EQ(run.result.err, c.err) << c.name;
        for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "old") << c.name;
    }
    EXPECT_EQ(tmp.listing(), std::vector<std::string>{});
}

// A temporary directory that is missing, or full, is the error trap with
// its reason; the display files keep their old pictures.
TEST(ReadOnceTagFiles, ATemporaryDirectoryThatCannotTakeTheCopy) {
    ScratchDir tmp;
    struct Case {
        const char* name;
        std::string tmpdir;
        long long file_size_limit;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"missing", tmp.at("missing"), -1,
         "lumeko: cannot create a temporary file in " + tmp.at("missing") + ": No such file or directory\n"},
        {"full", tmp.path(), 64 * 1024, "lumeko: /dev/stdin: copying into " + tmp.path() + ": File too large\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir, logs;
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old"));
        FedOptions options;
        options.tmpdir = c.tmpdir;
        options.file_size_limit = c.file_size_limit;
        const FedRun run = run_fed(dir, logs, {"/dev/stdin"}, options,
                                   [](int fd) { send(fd, "a tagline of a sysop\n", 20000); });
        EXPECT_EQ(run.result.status, 1) << c.name;
        EXPECT_EQ(run.result.err, c.err) << c.name;
        for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "old") << c.name;
    }
}

// A tmpfs of the test's own, as a /tmp in memory is: gone with the test.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::string& path) : path_(path) {
        mounted_ = mount("lumeko-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0700") == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~SmallTmpfs() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};

// A pipe that never ends stops being copied once it would leave less than
// a tenth of the file system free for users, rather than filling it for
// the BBS, its mailer and the blocks kept for root; a small copy onto a
// nearly full disk, which takes less than half of what was free, still
// goes through.
TEST(ReadOnceTagFiles, TheCopyKeepsTheDiskUsable) {
    constexpr std::size_t kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::size_t filled;  // bytes of the 16 MiB already taken
        std::size_t sent;    // through the pipe; 0 for no end
        int status;
    };
    const std::vector<Case> cases = {
        {"a pipe that never ends", 0, 0, 1},
        {"a pipe that never ends, onto a disk half full", 8 * kMiB, 0, 1},
        {"1.5 MiB with 2.5 MiB free", 13 * kMiB + kMiB / 2, kMiB + kMiB / 2, 0},
    };
    std::string taglines;
    while (taglines.size() < 64 * 1024) taglines += "a tagline of a sysop\n";
    for (const Case& c : cases) {
        ScratchDir dir, logs, tmp;
        const SmallTmpfs disk(tmp.path());
        if (disk.error() == EPERM) GTEST_SKIP() << "mounting a tmpfs takes root";
        ASSERT_TRUE(disk.mounted()) << std::strerror(disk.error());
        tmp.write("taken", std::string(c.filled, 'x'));
        lumeko_test::write_bbs_directory(dir, lumeko_test::pictures_of("old"));
        FedOptions options;
        options.tmpdir = tmp.path();
        const FedRun run = run_fed(dir, logs, {"/dev/stdin"}, options, [&](int fd) {
            if (c.sent == 0)
                while (send(fd, taglines)) continue;
            else send(fd, taglines, c.sent / taglines.size());
        });
        EXPECT_EQ(run.result.status, c.status) << c.name << ": " << run.result.err;
        if (c.status == 0) continue;
        EXPECT_EQ(run.result.err, "lumeko: /dev/stdin: copying into " + tmp.path() +
                                      ": would leave less than a tenth of the file system free\n")
            << c.name;
        for (const std::string& name : lumeko_test::kDisplayNames) EXPECT_EQ(dir.read(name), "old") << c.name;
    }
}

// A gibibyte through a pipe costs the run no more memory than a line does:
// it goes on to disk block by block as it is counted.
TEST(ReadOnceTagFiles, AGibibytePipeKeepsMemoryFlat) {
    std::string taglines;
    for (int i = 0; taglines.size() < 64 * 1024; ++i) taglines += "Tagline " + std::to_string(i) + " through a pipe\n";
    const auto peak_for = [&](std::size_t times) {
        ScratchDir dir, logs, tmp;
        lumeko_test::write_bbs_directory(dir);
        FedOptions options;
        options.tmpdir = tmp.path();
        options.measure = true;
        const FedRun run = run_fed(dir, logs, {"/dev/stdin"}, options, [&](int fd) { send(fd, taglines, times); });
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        return run.peak_kib;
    };
    const long small = peak_for(1);
    const long large = peak_for((std::size_t{1} << 30) / taglines.size() + 1);
    ASSERT_GT(small, 0) << "no VmHWM in /proc";
    EXPECT_LE(large, small + 2048) << large << " KiB for 1 GiB against " << small << " KiB for 64 KiB";
    std::cout << "[ figures  ] 1 GiB through a pipe: peak " << large << " KiB (64 KiB: " << small << " KiB)\n";
}

}  // namespace
