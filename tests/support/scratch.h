// SPDX-License-Identifier: MIT
#pragma once
// Shared test fixtures: a scratch directory that disappears after the test,
// and one way to run the built lumeko in it and see what it did.

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace lumeko_test {

class ScratchDir {
public:
    ScratchDir();
    // One of the test's own below `parent` instead of the temporary
    // directory (a file system a case needs, such as /dev/shm); POSIX only.
    explicit ScratchDir(const std::string& parent);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;  // "" and a test failure if missing
    bool exists(const std::string& name) const;
    void make_dir(const std::string& name) const;
    // Names in the directory (sorted, without . and ..), to spot stray files.
    std::vector<std::string> listing(const std::string& subdir = "") const;

private:
    std::string path_;
};

// An expected message with every "{dir}" in it the scratch directory's path.
inline std::string with_directory(std::string text, const ScratchDir& dir) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.path().size()))
        text.replace(at, 5, dir.path());
    return text;
}

// How a child ended: it exited with a status (128 + n after its clean-up
// for signal n), or signal n killed it before any clean-up could run. The
// two are never the same number, so a test of a signal can tell them apart.
struct Ending {
    bool killed = false;
    int number = -1;  // the exit status, or the signal that killed it
    bool operator==(const Ending& other) const { return killed == other.killed && number == other.number; }
    bool operator!=(const Ending& other) const { return !(*this == other); }
};
inline Ending exited(int status) { return {false, status}; }
inline Ending killed(int signal_number) { return {true, signal_number}; }
// "exited(143)", "killed(SIGTERM)"; what a failing test shows.
std::string describe(const Ending& ending);
inline void PrintTo(const Ending& ending, std::ostream* out) { *out << describe(ending); }
// From what waitpid gave (POSIX only).
Ending ending_of_wait_status(int wait_status);

struct RunResult {
    std::string out;    // everything the program wrote to standard output
    std::string err;    // and to standard error
    Ending ending;      // how it ended
    int status = -1;    // its exit status; -1 when a signal killed it
    bool held = false;  // the run reached RunOptions::hold_after
};

struct RunOptions {
    // Bytes a file may grow to (RLIMIT_FSIZE, with SIGXFSZ at its default
    // action, which the program must ignore), so a write fails the way it
    // does on a full disk; negative for no limit.
    long long file_size_limit = -1;
    // Called in the parent once the child has started (to send signals).
    std::function<void(int pid)> while_running;
    // Holds the run at a point of its console output, with no pause built
    // into the program: once it has written as many bytes as these (what
    // the test expects it to show up to there, ending where one console
    // write ends) and sleeps, either blocked on its next console write or in
    // a blocking call of its own (a FIFO), at_hold is called, and only then
    // is its output read on. Less than 4 KiB. Called after while_running.
    std::string hold_after;
    std::function<void(int pid)> at_hold;
    // Runs the program as this user and group (no others) instead of the
    // test's own, as a BBS account would.
    int uid = -1;
    int gid = -1;
    // Kills the run if it has not ended this many seconds after it started,
    // so a run that hangs fails the test instead of stopping it.
    int deadline_seconds = -1;
    // A tool that starts the program and watches it, put in front of its
    // command line (strace, to make one of its system calls fail or bring
    // a signal with it: a fault that is hard to make for real). POSIX only.
    std::vector<std::string> run_under;
    // Runs the test build that waits LUMEKO_SHORT_LOCK_SECONDS, not 30, for
    // a display directory another process holds locked.
    bool short_lock_wait = false;
    // Windows only: called with the run's process made but its first
    // thread held, which goes once this returns: a starting line for runs
    // that are to start together, past the cost of making a process.
    std::function<void()> before_going;
    // Runs the test build on a disk that fails as these words say
    // (posix/faulty_disk.cpp): "sync=N" for a lost write at the Nth sync of
    // a display file, "no-unnamed" for a file system without unnamed
    // files, "no-link" for an unnamed file that cannot be given a name,
    // "link-full" for that on a full disk. POSIX only.
    std::string disk_faults;
    // Runs the test build whose clock and random source do as these words
    // say (posix/faulty_clock.cpp): "no-random" for a kernel without random
    // bytes, "time=HH:MM:SS.hh" for the local time of day. POSIX only.
    std::string clock_faults;
};

// How long a test waits for a run to reach the state it waits for before
// it gives up and fails: never a time the run is assumed to need, only a
// deadline for a run that will not get there. A minute natively, ten under
// an emulator, where each run costs a hundred times as much on a loaded
// machine.
#ifdef LUMEKO_EMULATOR
inline constexpr std::chrono::seconds kGenerousWait{600};
#else
inline constexpr std::chrono::seconds kGenerousWait{60};
#endif

// The command line that starts the built program with these arguments:
// a cross build's emulator (qemu-user) first, so that no test depends on
// the kernel's binfmt_misc.
std::vector<std::string> program_command(const std::vector<std::string>& args, bool short_lock_wait = false,
                                         bool faulty_disk = false, bool faulty_clock = false);

// Runs the built program with its working directory in dir, standard input
// from /dev/null, standard output into a pipe and no other file open but
// standard error. Safe to call from several threads at once.
RunResult run_lumeko(const ScratchDir& dir, const std::vector<std::string>& args, const RunOptions& options = {});

#ifdef _WIN32
// The built program's path as Windows names it (drive Z: under Wine).
std::string program_path();
// Runs a whole command line (`cmd /c RUN.BAT`, say) as run_lumeko runs the
// program: in dir, standard input from NUL, its output captured.
RunResult run_command_line(const ScratchDir& dir, std::string command);
#endif

// A running child, seen through /proc.
// Waits until it sleeps in a system call: the one numbered `number` (from
// <sys/syscall.h>: SYS_read, SYS_write, SYS_openat or SYS_clock_nanosleep,
// also under an emulator) with that first argument, or any when negative. False if it
// ends first or does not get there within a generous time.
bool wait_until_blocked(int pid, long number = -1, long first_argument = -1);
// Waits until no signal is pending for it any more: each one sent has been
// delivered, cutting short the call it was blocked in (or it has ended).
// False if that takes too long.
bool wait_until_delivered(int pid);
// Its peak resident memory so far, in KiB (VmHWM); -1 if unknown.
long peak_memory_kib(int pid);
// The file descriptors it has open, in order.
std::vector<int> open_descriptors(int pid);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A console captured in a file: the handle the system's console writes go
// to (a descriptor, or a Windows file handle), so a test reads back every
// byte the Console wrote, as a sysop's log would hold them.
class CapturedConsole {
public:
    explicit CapturedConsole(const ScratchDir& dir, const std::string& name = "console.out");
    ~CapturedConsole();
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    std::intptr_t handle() const { return handle_; }
    // Closes the file and gives what was written to it.
    std::string bytes();

private:
    void close();
    std::string path_;
    std::intptr_t handle_ = -1;
};

}  // namespace lumeko_test
