// SPDX-License-Identifier: MIT
#include "support/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace lumeko_test {

namespace {

std::string temporary_directory() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

ScratchDir::ScratchDir() : ScratchDir(temporary_directory()) {}

ScratchDir::ScratchDir(const std::string& parent) {
    std::string pattern = parent + "/lumeko-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // Restore write permission first: some tests take it away.
    std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const { write_file(at(name), bytes); }

std::string ScratchDir::read(const std::string& name) const {
    if (!exists(name)) {
        ADD_FAILURE() << name << " is missing";
        return "";
    }
    return read_file(at(name));
}

bool ScratchDir::exists(const std::string& name) const {
    struct stat st;
    return lstat(at(name).c_str(), &st) == 0;
}

void ScratchDir::make_dir(const std::string& name) const {
    if (mkdir(at(name).c_str(), 0755) != 0) throw std::runtime_error("mkdir " + name);
}

std::vector<std::string> ScratchDir::listing(const std::string& subdir) const {
    std::vector<std::string> names;
    DIR* dir = opendir(subdir.empty() ? path_.c_str() : at(subdir).c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string describe(const Ending& ending) {
    if (!ending.killed) return "exited(" + std::to_string(ending.number) + ")";
    const char* name = sigabbrev_np(ending.number);
    return "killed(" + (name ? "SIG" + std::string(name) : std::to_string(ending.number)) + ")";
}

Ending ending_of_wait_status(int wait_status) {
    if (WIFSIGNALED(wait_status)) return killed(WTERMSIG(wait_status));
    return exited(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1);
}

CapturedConsole::CapturedConsole(const ScratchDir& dir, const std::string& name)
    : path_(dir.at(name)), handle_(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (handle_ < 0) throw std::runtime_error("cannot create " + path_);
}

CapturedConsole::~CapturedConsole() { close(); }

void CapturedConsole::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::string CapturedConsole::bytes() {
    close();
    return read_file(path_);
}

namespace {

constexpr auto kPollStep = std::chrono::microseconds(200);

bool has_ended(int pid) {
    siginfo_t info{};
    // WNOWAIT: only looks, so the exit status is still there for waitpid.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    return info.si_pid != 0;
}

// The process state letter from /proc/<pid>/stat ('S' sleeping, 'R'
// running, 'Z' ended), or 0 when it is gone.
char process_state(int pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) return 0;
    return stat[paren + 2];
}

// Fills the pipe so that exactly `room` bytes still fit in it. Linux joins
// small writes into the pipe's last page while they fit and otherwise waits
// for a free page, so the run's console write that would pass the room
// waits whole, with nothing of it written.
std::size_t leave_room(int write_fd, int read_fd, std::size_t room) {
    fcntl(read_fd, F_SETPIPE_SZ, 4096);
    int capacity = fcntl(read_fd, F_GETPIPE_SZ);
    if (capacity < 0 || room >= static_cast<std::size_t>(capacity)) throw std::runtime_error("hold too far");
    std::string filler(static_cast<std::size_t>(capacity) - room, '\0');
    if (write(write_fd, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()))
        throw std::runtime_error("cannot fill the pipe");
    return filler.size();
}

bool wait_for_hold(int pid, int read_fd, std::size_t capacity) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    for (;;) {
        int queued = 0;
        if (ioctl(read_fd, FIONREAD, &queued) == 0 && static_cast<std::size_t>(queued) == capacity)
            return wait_until_blocked(pid);
        if (has_ended(pid) || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

// The call a process sleeps in, as /proc/PID/syscall shows it: its number
// and first argument, or nothing while it runs or sleeps outside one.
struct SeenCall {
    long number;
    unsigned long long first_argument;
};

bool sleeping_in_call(int pid, SeenCall& seen) {
    const char state = process_state(pid);
    if (state != 'S') return false;
    // "running", or the call's number and arguments in hex.
    std::istringstream call(read_file("/proc/" + std::to_string(pid) + "/syscall"));
    std::string first;
    if (!(call >> seen.number >> first) || seen.number < 0) return false;
    seen.first_argument = std::stoull(first, nullptr, 16);
    return true;
}

bool gone(int pid) {
    const char state = process_state(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

// Under an emulator such as qemu-user, /proc shows the number of the
// host's call that carries the program's, not the one in <sys/syscall.h>.
// So each number is learnt from a child of the test process, a program of
// the same emulator, that sleeps in that very call on purpose; natively the
// numbers come out unchanged. `block` runs in the child between fork and
// _exit, so it makes plain system calls only; the child is known to be in
// the call when its first argument is `first_argument` (32 bits of it: an
// emulated 32-bit program's negative argument reaches the host as such).
long learn_number(const std::function<void()>& block, int first_argument) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        block();
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    long number = -1;
    for (SeenCall seen{}; number < 0 && !gone(child) && std::chrono::steady_clock::now() < deadline;) {
        if (sleeping_in_call(child, seen) &&
            static_cast<std::uint32_t>(seen.first_argument) == static_cast<std::uint32_t>(first_argument))
            number = seen.number;
        else std::this_thread::sleep_for(kPollStep);
    }
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (number < 0) throw std::runtime_error("a reference child never slept in its system call");
    return number;
}

std::map<long, long> learn_numbers() {
    int empty[2], full[2];
    if (pipe2(empty, O_CLOEXEC) != 0 || pipe2(full, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    fcntl(full[0], F_SETPIPE_SZ, 4096);
    char byte = 0;
    while (write(full[1], &byte, 1) == 1) {
    }
    fcntl(full[1], F_SETFL, 0);
    const ScratchDir dir;
    const std::string fifo = dir.at("fifo");
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");

    std::map<long, long> seen;
    seen[SYS_read] = learn_number([&] { (void)!read(empty[0], &byte, 1); }, empty[0]);
    // The console's own descriptor, as the runs it stands for use it.
    seen[SYS_write] = learn_number(
        [&] {
            dup2(full[1], STDOUT_FILENO);
            (void)!write(STDOUT_FILENO, &byte, 1);
        },
        STDOUT_FILENO);
    seen[SYS_openat] = learn_number([&] { (void)!open(fifo.c_str(), O_RDONLY); }, AT_FDCWD);
    // The pause between tries at a locked directory (on a 32-bit system
    // with a 64-bit time_t, the call's 64-bit twin, as the program's).
    seen[SYS_clock_nanosleep] = learn_number(
        [] {
            const timespec long_pause{1000, 0};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &long_pause, nullptr);
        },
        CLOCK_MONOTONIC);
    for (int fd : {empty[0], empty[1], full[0], full[1]}) close(fd);
    return seen;
}

long number_as_seen(long number) {
    static const std::map<long, long> seen = learn_numbers();
    const auto found = seen.find(number);
    if (found == seen.end()) throw std::logic_error("no reference for system call " + std::to_string(number));
    return found->second;
}

}  // namespace

bool wait_until_blocked(int pid, long number, long first_argument) {
    const long wanted = number < 0 ? -1 : number_as_seen(number);
    const auto is_wanted = [&](const SeenCall& seen) {
        if (wanted < 0) return true;
        return seen.number == wanted &&
               (first_argument < 0 || seen.first_argument == static_cast<unsigned long long>(first_argument));
    };
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    for (;;) {
        if (gone(pid)) return false;
        SeenCall seen{};
        if (sleeping_in_call(pid, seen) && is_wanted(seen)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

bool wait_until_delivered(int pid) {
    const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    for (;;) {
        std::istringstream status(read_file(status_path));
        bool pending = false, seen = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
                seen = true;
                pending = pending || std::stoull(line.substr(7), nullptr, 16) != 0;
            }
        }
        // Ended: it took the signal, whatever it then did.
        if (!seen || !pending || has_ended(pid)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

long peak_memory_kib(int pid) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

std::vector<int> open_descriptors(int pid) {
    std::vector<int> fds;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!dir) return fds;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (pid != getpid() || fd != own) fds.push_back(fd);
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

namespace {

// What the child does between vfork and exec, all of it made beforehand.
struct ChildSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* work_dir;
    int console_fd;
    int error_fd;
    int uid;
    int gid;
    bool limit_files;
    rlimit limit;
};

// The child shares the memory of the test process until it execs (vfork
// spares a sanitized test process copying its huge page tables for every
// run), and runs may start from several threads at once, so it only makes
// plain system calls. Its descriptors, directory, limits and signal actions
// are its own.
pid_t start_child(const ChildSetup& setup) {
    pid_t pid = vfork();
    if (pid != 0) return pid;
    dup2(setup.console_fd, STDOUT_FILENO);
    dup2(setup.error_fd, STDERR_FILENO);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null_fd, STDIN_FILENO);
    // The program starts with standard input, output and error only, as
    // from a BBS event, whatever the test process has open.
    close_range(3, ~0U, 0);
    if (setup.gid >= 0) {
        const auto gid = static_cast<gid_t>(setup.gid);
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0) _exit(126);
    }
    if (setup.uid >= 0) {
        const auto uid = static_cast<uid_t>(setup.uid);
        if (setresuid(uid, uid, uid) != 0) _exit(126);
    }
    if (chdir(setup.work_dir) != 0) _exit(127);
    if (setup.limit_files) {
        // The default action (the run killed): the program must ignore
        // SIGXFSZ itself for a write past the limit to fail like a full disk.
        struct sigaction by_default {};
        by_default.sa_handler = SIG_DFL;
        sigaction(SIGXFSZ, &by_default, nullptr);
        setrlimit(RLIMIT_FSIZE, &setup.limit);
    }
    execve(setup.program, setup.argv, setup.envp);
    _exit(127);
}

}  // namespace

std::vector<std::string> program_command(const std::vector<std::string>& args, bool short_lock_wait, bool faulty_disk,
                                         bool faulty_clock) {
    std::vector<std::string> words = {
#ifdef LUMEKO_EMULATOR
        LUMEKO_EMULATOR,
#endif
        faulty_clock      ? LUMEKO_FAULTY_CLOCK_BINARY
        : faulty_disk     ? LUMEKO_FAULTY_DISK_BINARY
        : short_lock_wait ? LUMEKO_SHORT_LOCK_BINARY
                          : LUMEKO_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

RunResult run_lumeko(const ScratchDir& dir, const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> words = options.run_under;
    const bool faulty_disk = !options.disk_faults.empty();
    const bool faulty_clock = !options.clock_faults.empty();
    for (std::string& word : program_command(args, options.short_lock_wait, faulty_disk, faulty_clock))
        words.push_back(std::move(word));
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The test's own environment, and what the faulty disk is to do.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
    if (faulty_disk) variables.push_back("LUMEKO_TEST_DISK_FAULTS=" + options.disk_faults);
    if (faulty_clock) variables.push_back("LUMEKO_TEST_CLOCK_FAULTS=" + options.clock_faults);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipe_fds[2];
    // Close-on-exec, so one run's console pipe never leaks into another
    // run started at the same time.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    int error_fds[2];
    if (pipe2(error_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const bool hold = !options.hold_after.empty();
    const std::size_t filler = hold ? leave_room(pipe_fds[1], pipe_fds[0], options.hold_after.size()) : 0;
    const auto size_limit = static_cast<rlim_t>(options.file_size_limit);
    const ChildSetup setup{
        argv[0],      argv.data(), envp.data(), dir.path().c_str(),           pipe_fds[1],
        error_fds[1], options.uid, options.gid, options.file_size_limit >= 0, rlimit{size_limit, size_limit}};
    pid_t pid = start_child(setup);
    if (pid < 0) throw std::runtime_error("vfork");
    close(pipe_fds[1]);
    close(error_fds[1]);
    std::thread watchdog;
    std::atomic<bool> ended{false};
    if (options.deadline_seconds >= 0) {
        watchdog = std::thread([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.deadline_seconds);
            while (!ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollStep);
            if (!ended) kill(pid, SIGKILL);
        });
    }
    if (options.while_running) options.while_running(pid);
    RunResult result;
    if (hold && wait_for_hold(pid, pipe_fds[0], filler + options.hold_after.size())) {
        result.held = true;
        if (options.at_hold) options.at_hold(pid);
    }
    char chunk[4096];
    for (;;) {
        ssize_t got = read(pipe_fds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.out.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipe_fds[0]);
    for (;;) {
        ssize_t got = read(error_fds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.err.append(chunk, static_cast<std::size_t>(got));
    }
    close(error_fds[0]);
    result.out.erase(0, filler);
    int wait_status = 0;
    // Only looks, so the watchdog never signals a process id used again.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ended = true;
    if (watchdog.joinable()) watchdog.join();
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    result.ending = ending_of_wait_status(wait_status);
    result.status = result.ending.killed ? -1 : result.ending.number;
    return result;
}

}  // namespace lumeko_test
