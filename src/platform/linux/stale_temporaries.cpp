// SPDX-License-Identifier: MIT
// Named temporaries on Linux: the process id and the boot in the name, so a
// later run can tell whether the run that made one still lives.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entries.h"
#include "platform/handles.h"
#include "platform/linux/held_entries.h"
#include "platform/linux/interrupted_call.h"
#include "platform/stale_temporaries.h"

namespace lumeko::platform {

namespace {

constexpr std::size_t kBootDigits = 32;
// Where the kernel says which boot this is: a new UUID at every boot.
constexpr const char* kBootIdFile = "/proc/sys/kernel/random/boot_id";

// This boot's id without its hyphens, read once; nothing without /proc.
const std::optional<std::string>& this_boot() {
    static const std::optional<std::string> boot = []() -> std::optional<std::string> {
        const int fd = retry_interrupted([] { return open(kBootIdFile, O_RDONLY | O_CLOEXEC); });
        if (fd < 0) return std::nullopt;
        char text[64];
        const ssize_t got = retry_interrupted([&] { return read(fd, text, sizeof text); });
        close(fd);
        std::string digits;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = text[i];
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) digits.push_back(c);
            else if (c != '-' && c != '\n') return std::nullopt;
        }
        if (digits.size() != kBootDigits) return std::nullopt;
        return digits;
    }();
    return boot;
}

// The mark of a run that could not tell its boot.
const std::string kUnknownBoot(kBootDigits, '0');

// The run's own process id, asked once: every name it makes carries it.
std::uint64_t this_process() {
    static const std::uint64_t pid = static_cast<std::uint64_t>(getpid());
    return pid;
}

}  // namespace

RunMark this_run() {
    const std::optional<std::string>& boot = this_boot();
    return {this_process(), boot ? *boot : kUnknownBoot};
}

std::uint64_t fresh_stamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec);
}

// A run is gone once its boot has ended, or its process has. Another
// process of the same id that lives is taken for that run: its temporary
// stays. This run has made none yet, so one of its own id is a run before.
bool run_is_gone(const RunMark& run) {
    if (run.mark.size() != kBootDigits) return false;
    const std::optional<std::string>& boot = this_boot();
    if (boot && run.mark != kUnknownBoot && run.mark != *boot) return true;
    if (run.process == 0 || run.process > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
    if (run.process == this_process()) return true;
    return kill(static_cast<pid_t>(run.process), 0) != 0 && errno == ESRCH;
}

// Read straight from the kernel: a DIR stream would cost three more calls
// at every run.
std::vector<std::string> names_starting_with(const HeldDirectory& directory, std::string_view prefix) {
    std::vector<std::string> found;
    const int fd = retry_interrupted(
        [&] { return openat(static_cast<int>(directory.handle()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return found;
    alignas(dirent64) char block[8192];
    for (ssize_t got; (got = getdents64(fd, block, sizeof block)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            const std::string_view name = entry->d_name;
            if (name.substr(0, prefix.size()) == prefix) found.emplace_back(name);
            at += entry->d_reclen;
        }
    }
    close(fd);
    return found;
}

// The entry is opened without following it and judged by what that
// opening finds; then its name is unlinked, the one way Linux removes a
// file. To put another file under that name in between, one must be able
// to remove the runner's entry (the sticky bit of a shared directory keeps
// everyone else from it), and could as well remove one's own.
void remove_runners_own_file(const HeldDirectory& directory, const std::string& name) {
    const int at = static_cast<int>(directory.handle());
    const int fd = retry_interrupted([&] { return openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) return;
    // A mount point is no temporary of the run's, and what is mounted
    // there is not asked what it is.
    struct stat st;
    const bool own_file = !mounted_over(directory, fd) && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          st.st_nlink == 1 && st.st_uid == geteuid();
    close(fd);
    if (own_file) unlinkat(at, name.c_str(), 0);
}

}  // namespace lumeko::platform
