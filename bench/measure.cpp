// SPDX-License-Identifier: MIT
// Runs two commands alternately, several times each, and tells how long
// each run took (wall clock), how much processor time it used (user +
// system, from wait4, to the microsecond) and its peak resident memory.
// Alternating keeps a slow spell of the machine from landing on one side.
//
//   measure RUNS NAME_A COMMAND_A... -- NAME_B COMMAND_B...
//
// Standard output of the commands goes to /dev/null. Prints one line per
// run, then "median NAME wall cpu peak_rss_kb" for each side.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string name;
    std::vector<char*> argv;  // null-terminated
    std::vector<double> wall, cpu;
    long peak_kb = 0;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool run_once(Command& c, bool keep) {
    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(c.argv[0], c.argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    const double wall = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measure: %s ended with status %d\n", c.name.c_str(), status);
        return false;
    }
    if (keep) {
        c.wall.push_back(wall);
        c.cpu.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
        c.peak_kb = std::max(c.peak_kb, usage.ru_maxrss);
        std::printf("run %-8s wall %.6f cpu %.6f peak_rss_kb %ld\n", c.name.c_str(), wall, c.cpu.back(),
                    usage.ru_maxrss);
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s RUNS NAME_A COMMAND_A... -- NAME_B COMMAND_B...\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<Command> commands(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        Command& c = commands.back();
        if (c.name.empty()) {
            c.name = argv[i];
        } else {
            c.argv.push_back(argv[i]);
        }
    }
    for (Command& c : commands) {
        if (c.argv.empty()) {
            std::fprintf(stderr, "measure: %s has no command\n", c.name.c_str());
            return 2;
        }
        c.argv.push_back(nullptr);
        if (!run_once(c, false)) return 1;  // warm-up: caches, page tables
    }
    for (int r = 0; r < runs; ++r) {
        for (Command& c : commands) {
            if (!run_once(c, true)) return 1;
        }
    }
    for (const Command& c : commands) {
        std::printf("median %s wall %.6f cpu %.6f peak_rss_kb %ld\n", c.name.c_str(), median(c.wall), median(c.cpu),
                    c.peak_kb);
    }
    return 0;
}
